#pragma once

#include <QtGlobal>
#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace loomtide {

// A map that keeps its keys in insertion order (decoded JSON objects keep the order of the text).
// Peers decide the order of uploads by the order of their file maps, and lists on screen follow it.
// Lookups are linear: the maps here hold at most a few hundred entries.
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
        m_entries.emplace_back(key, std::move(value));
    }

    bool erase(const K& key)
    {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e.first == key; });
        if (it == m_entries.end()) return false;
        m_entries.erase(it);
        return true;
    }

    V* find(const K& key)
    {
        for (auto& e : m_entries)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    const V* find(const K& key) const
    {
        for (const auto& e : m_entries)
            if (e.first == key) return &e.second;
        return nullptr;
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
    void clear() { m_entries.clear(); }

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }

    // Entry by entry, in order.
    bool operator==(const OrderedMap&) const = default;

private:
    std::vector<value_type> m_entries;
};

} // namespace loomtide
