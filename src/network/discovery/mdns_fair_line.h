#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>

namespace loomtide {

// Work waiting per announcing host. The next item is the first one of the host served longest ago
// (never served first), so one host's hundreds wait behind another host's one only once.
template <typename T>
class MdnsFairLine {
public:
    void push(const QString& host, T item)
    {
        std::deque<T>& lane = m_lanes[host];
        if (lane.empty()) m_turns.push_back(host);
        lane.push_back(std::move(item));
        ++m_size;
    }

    // Counts as a turn of that host, for work it got without waiting.
    void noteServed(const QString& host)
    {
        m_lastServed[host] = ++m_clock;
        // Memory of hosts with nothing waiting is kept only within a bound.
        if (m_lastServed.size() > kMaxRemembered)
            std::erase_if(m_lastServed, [this](const auto& entry) { return !m_lanes.contains(entry.first); });
    }

    std::optional<T> pop()
    {
        if (m_turns.empty()) return std::nullopt;
        auto next = m_turns.begin();
        std::uint64_t oldest = servedAt(*next);
        for (auto it = m_turns.begin(); it != m_turns.end(); ++it) {
            if (const std::uint64_t at = servedAt(*it); at < oldest) {
                oldest = at;
                next = it;
            }
        }
        const QString host = *next;
        std::deque<T>& lane = m_lanes[host];
        T item = std::move(lane.front());
        lane.pop_front();
        --m_size;
        if (lane.empty()) {
            m_lanes.erase(host);
            m_turns.erase(next);
        }
        noteServed(host);
        return item;
    }

    template <typename Predicate>
    void removeIf(Predicate matches)
    {
        for (auto it = m_lanes.begin(); it != m_lanes.end();) {
            const auto before = it->second.size();
            std::erase_if(it->second, matches);
            m_size -= static_cast<int>(before - it->second.size());
            if (it->second.empty()) {
                std::erase(m_turns, it->first);
                it = m_lanes.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Everything, in no particular order; the line is empty afterwards.
    std::deque<T> takeAll()
    {
        std::deque<T> all;
        for (auto& [host, lane] : m_lanes)
            for (T& item : lane)
                all.push_back(std::move(item));
        m_lanes.clear();
        m_turns.clear();
        m_lastServed.clear();
        m_size = 0;
        return all;
    }

    int size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    static constexpr std::size_t kMaxRemembered = 1024;

    std::uint64_t servedAt(const QString& host) const
    {
        const auto it = m_lastServed.find(host);
        return it == m_lastServed.end() ? 0 : it->second;
    }

    std::map<QString, std::deque<T>> m_lanes;
    // Hosts with work waiting, in the order they started waiting.
    std::deque<QString> m_turns;
    std::map<QString, std::uint64_t> m_lastServed;
    std::uint64_t m_clock = 0;
    int m_size = 0;
};

} // namespace loomtide
