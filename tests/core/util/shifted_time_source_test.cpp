/*
 * Checks a clock that runs ahead of a base clock by an adjustable offset and fires its timers when
 * it is advanced. The steps build on one another.
 */
#include "core/util/shifted_time_source.h"

#include "fake_time_source.h"

#include <gtest/gtest.h>

namespace loomtide {
namespace {

using namespace std::chrono_literals;

TEST(ShiftedTimeSource, AdvanceFiresDueTimersOnceAndMergesSkippedTicks)
{
    test::FakeTimeSource base;
    ShiftedTimeSource clock(base);
    const Millis start = clock.now();
    std::vector<qint64> ticks;
    int shots = 0;
    TimerHandle ticking = clock.periodic(15s, [&] { ticks.push_back((clock.now() - start).count() / 1000); });
    TimerHandle shot = clock.singleShot(2s, [&] { ++shots; });
    TimerHandle cancelled = clock.singleShot(1s, [&] { shots += 100; });
    cancelled.cancel();

    clock.advance(1999ms);
    EXPECT_EQ(shots, 0);
    clock.advance(1ms);
    EXPECT_EQ(shots, 1);

    // One tick for the whole jump, then the period counts from there.
    clock.advance(40s);
    // The clock stands at 2 + 40 = 42 s. The ticks due at 15 and 30 s merge into this one, and the
    // next comes at 42 + 15 = 57.
    EXPECT_EQ(ticks, std::vector<qint64>{42});
    clock.advance(14s);
    EXPECT_EQ(ticks, std::vector<qint64>{42});
    clock.advance(1s);
    EXPECT_EQ(ticks, (std::vector<qint64>{42, 57}));
    EXPECT_EQ(clock.offset(), 57s);
    EXPECT_EQ(shots, 1);

    // The base clock moving counts as well.
    base.advance(15s);
    // The offset stays at 57 s; the base's 15 s make it 72, one period after the last tick.
    clock.advance(0ms);
    EXPECT_EQ(ticks, (std::vector<qint64>{42, 57, 72}));
}

} // namespace
} // namespace loomtide
