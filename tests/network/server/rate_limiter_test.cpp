/*
 * Checks a token bucket limiter on a fake clock: each key has its own bucket that starts full,
 * gains one token per window divided by capacity, and is dropped after a long silence. Every
 * result depends on exact times, so the tests move the clock themselves.
 */
#include "network/server/rate_limiter.h"

#include "fake_time_source.h"

#include <gtest/gtest.h>

using namespace loomtide;
using namespace std::chrono_literals;

namespace {

// Makes all tries at one instant of the fake clock, so no token is refilled between them.
int acquireAll(RateLimiter& limiter, const QString& key, int tries)
{
    int admitted = 0;
    for (int i = 0; i < tries; ++i)
        admitted += limiter.tryAcquire(key) ? 1 : 0;
    return admitted;
}

} // namespace

TEST(RateLimiterTest, FullBucketThenOneTokenPerIntervalCountedFromLastRefill)
{
    struct Case {
        const char* name;
        int capacity;
        Millis tokenInterval; // window / capacity
    };
    const Case cases[] = {{"info", 60, 1000ms}, {"pair", 10, 6000ms}, {"transfer", 20, 3000ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeTimeSource time;
        RateLimiter limiter(c.capacity, 60s, time);
        EXPECT_EQ(acquireAll(limiter, "10.0.0.2", c.capacity), c.capacity);
        EXPECT_FALSE(limiter.tryAcquire("10.0.0.2"));
        // Another address has its own bucket.
        EXPECT_TRUE(limiter.tryAcquire("10.0.0.3"));

        // For "pair" this is 5999 ms: still refused, and the refusal must not restart the
        // interval, so 1 ms later a token is there.
        time.advance(c.tokenInterval - 1ms);
        EXPECT_FALSE(limiter.tryAcquire("10.0.0.2"));
        // Time below one token keeps adding up: the refill point did not move.
        time.advance(1ms);
        EXPECT_TRUE(limiter.tryAcquire("10.0.0.2"));
        EXPECT_FALSE(limiter.tryAcquire("10.0.0.2"));

        // The remainder is not carried over: 1.5 intervals give one token and restart the count.
        time.advance(c.tokenInterval + c.tokenInterval / 2);
        EXPECT_TRUE(limiter.tryAcquire("10.0.0.2"));
        // For "pair", 9000 ms gave one token. Had the spare 3000 ms been kept, these 3000 ms would
        // complete another; instead the full 6000 ms are needed.
        time.advance(c.tokenInterval / 2);
        EXPECT_FALSE(limiter.tryAcquire("10.0.0.2"));
        time.advance(c.tokenInterval / 2);
        EXPECT_TRUE(limiter.tryAcquire("10.0.0.2"));
    }
}

TEST(RateLimiterTest, RefillIsCappedAtCapacity)
{
    test::FakeTimeSource time;
    RateLimiter limiter(60, 60s, time);
    EXPECT_EQ(acquireAll(limiter, "a", 30), 30);
    // 30 tokens are left and 100 seconds would add 100 more, but the bucket stops at 60, so the
    // 61st try fails.
    time.advance(100s);
    EXPECT_EQ(acquireAll(limiter, "a", 61), 60);
}

TEST(RateLimiterTest, RefusedRequestCostsNoToken)
{
    test::FakeTimeSource time;
    RateLimiter limiter(10, 60s, time);
    EXPECT_EQ(acquireAll(limiter, "a", 10), 10);
    // If refusals were charged, these 50 would leave a debt and the single token after 6 s would
    // not be enough.
    EXPECT_EQ(acquireAll(limiter, "a", 50), 0);
    time.advance(6s);
    EXPECT_EQ(acquireAll(limiter, "a", 5), 1);
}

TEST(RateLimiterTest, BucketsSilentForMoreThanTwoWindowsArePurged)
{
    test::FakeTimeSource time;
    RateLimiter limiter(60, 60s, time);
    ASSERT_TRUE(limiter.tryAcquire("a"));
    time.advance(120s);
    ASSERT_TRUE(limiter.tryAcquire("b"));
    // Looks the bucket up without acquiring, since tryAcquire("a") would itself renew it.
    EXPECT_TRUE(limiter.bucket("a").has_value()) << "exactly 120 s is kept";
    time.advance(1ms);
    ASSERT_TRUE(limiter.tryAcquire("c"));
    EXPECT_FALSE(limiter.bucket("a").has_value());
    // What remains is "b", silent for only 1 ms, and the new "c".
    EXPECT_EQ(limiter.bucketCount(), 2);
}

TEST(RateLimiterTest, SilentClientStartsAgainWithFullBucket)
{
    test::FakeTimeSource time;
    RateLimiter limiter(20, 60s, time);
    EXPECT_EQ(acquireAll(limiter, "a", 21), 20);
    time.advance(121s);
    EXPECT_EQ(acquireAll(limiter, "a", 21), 20);
}
