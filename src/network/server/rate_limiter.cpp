#include "network/server/rate_limiter.h"

namespace loomtide {

RateLimiter::RateLimiter(int capacity, Millis window, TimeSource& time)
    : m_capacity(capacity), m_window(window), m_time(time)
{}

bool RateLimiter::tryAcquire(const QString& key)
{
    const Millis now = m_time.now();

    // Clients silent for more than two windows start over with a full bucket; purging on every
    // check keeps the map to the clients of the last two windows.
    const Millis keepFor = 2 * m_window;
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
        if (now - it->lastRefill > keepFor)
            it = m_buckets.erase(it);
        else
            ++it;
    }

    RateBucket bucket;
    if (auto it = m_buckets.constFind(key); it == m_buckets.constEnd()) {
        bucket = RateBucket{m_capacity, now};
    } else {
        bucket = *it;
        const long long elapsedUs =
            std::chrono::duration_cast<std::chrono::microseconds>(now - bucket.lastRefill).count();
        const long long windowUs = std::chrono::duration_cast<std::chrono::microseconds>(m_window).count();
        const long long add = static_cast<long long>(m_capacity) * elapsedUs / windowUs;
        // Below one whole token the refill time stays, so the elapsed time keeps adding up.
        if (add >= 1) bucket = RateBucket{std::min(bucket.tokens + add, static_cast<long long>(m_capacity)), now};
    }

    if (bucket.tokens < 1) {
        m_buckets.insert(key, bucket);
        return false;
    }
    m_buckets.insert(key, RateBucket{bucket.tokens - 1, bucket.lastRefill});
    return true;
}

std::optional<RateBucket> RateLimiter::bucket(const QString& key) const
{
    auto it = m_buckets.constFind(key);
    if (it == m_buckets.constEnd()) return std::nullopt;
    return *it;
}

} // namespace loomtide
