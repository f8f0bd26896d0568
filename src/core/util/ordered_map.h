#pragma once

#include <QHash>
#include <QtGlobal>
#include <initializer_list>
#include <utility>
#include <vector>

namespace loomtide {

// A map that keeps its keys in insertion order (decoded JSON objects keep the order of the text).
// Peers decide the order of uploads by the order of their file maps, and lists on screen follow it.
// An index beside the order keeps lookups constant, so a peer's map of any width decodes in
// linear time.
template <typename K, typename V>
class OrderedMap {
public:
    using value_type = std::pair<K, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using iterator = typename std::vector<value_type>::iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> entries)
    {
        for (const auto& e : entries)
            insertOrAssign(e.first, e.second);
    }

    // A new key goes to the end; an existing key keeps its place and takes the new value.
    void insertOrAssign(const K& key, V value)
    {
        if (auto* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        m_index.insert(key, static_cast<qsizetype>(m_entries.size()));
        m_entries.emplace_back(key, std::move(value));
    }

    bool erase(const K& key)
    {
        const auto found = m_index.constFind(key);
        if (found == m_index.constEnd()) return false;
        const qsizetype at = *found;
        m_index.erase(found);
        m_entries.erase(m_entries.begin() + at);
        for (qsizetype i = at; i < size(); ++i)
            m_index[m_entries[static_cast<std::size_t>(i)].first] = i;
        return true;
    }

    V* find(const K& key)
    {
        const auto found = m_index.constFind(key);
        return found == m_index.constEnd() ? nullptr : &m_entries[static_cast<std::size_t>(*found)].second;
    }
    const V* find(const K& key) const
    {
        const auto found = m_index.constFind(key);
        return found == m_index.constEnd() ? nullptr : &m_entries[static_cast<std::size_t>(*found)].second;
    }
    bool contains(const K& key) const { return find(key) != nullptr; }

    std::vector<K> keys() const
    {
        std::vector<K> out;
        out.reserve(m_entries.size());
        for (const auto& e : m_entries)
            out.push_back(e.first);
        return out;
    }
    std::vector<V> values() const
    {
        std::vector<V> out;
        out.reserve(m_entries.size());
        for (const auto& e : m_entries)
            out.push_back(e.second);
        return out;
    }

    qsizetype size() const { return static_cast<qsizetype>(m_entries.size()); }
    bool empty() const { return m_entries.empty(); }
    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    // Values may be changed through these; keys must stay as they are.
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }

    // Entry by entry, in order.
    bool operator==(const OrderedMap& other) const { return m_entries == other.m_entries; }

private:
    std::vector<value_type> m_entries;
    // Key to its place in m_entries.
    QHash<K, qsizetype> m_index;
};

} // namespace loomtide
