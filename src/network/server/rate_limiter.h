#pragma once

#include "core/util/time_source.h"

#include <QHash>
#include <QString>

namespace loomtide {

// One client's budget: whole tokens and when they were last topped up.
struct RateBucket {
    long long tokens = 0;
    Millis lastRefill{0};
    bool operator==(const RateBucket&) const = default;
};

// A token bucket per client address: capacity requests at once, then capacity per window,
// credited in whole tokens counted from the last refill.
class RateLimiter {
public:
    RateLimiter(int capacity, Millis window, TimeSource& time);

    // True when a request of that client may proceed; a refused request costs nothing.
    bool tryAcquire(const QString& key);

    int capacity() const { return m_capacity; }
    Millis window() const { return m_window; }
    // The stored bucket of a client, for diagnostics and tests.
    std::optional<RateBucket> bucket(const QString& key) const;
    int bucketCount() const { return static_cast<int>(m_buckets.size()); }

private:
    int m_capacity;
    Millis m_window;
    TimeSource& m_time;
    QHash<QString, RateBucket> m_buckets;
};

} // namespace loomtide
