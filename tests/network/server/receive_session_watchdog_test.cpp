#include "network/server/receive_session_watchdog.h"

#include "fake_time_source.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace loomtide;
using namespace std::chrono_literals;

namespace {

struct Fixture {
    test::FakeTimeSource time;
    QStringList finished;
    std::unique_ptr<ReceiveSessionWatchdog> watchdog;
    Fixture()
    {
        // Finishing the watched session stops the watchdog, as finishing a receive session does.
        watchdog = std::make_unique<ReceiveSessionWatchdog>(time, [this](const QString& id) {
            finished << id;
            watchdog->stop(id);
        });
    }
};

} // namespace

TEST(ReceiveSessionWatchdogTest, IdleSessionEndsAtFirstTickAfter120Seconds)
{
    Fixture f;
    f.watchdog->touch("s1"); // ticks at 30, 60, 90, 120, 150 s
    f.time.advance(5s);
    f.watchdog->touch("s1"); // idle from 5 s on
    f.time.advance(144s);    // 149 s: the 120 s tick saw 115 s of idleness
    EXPECT_TRUE(f.finished.isEmpty());
    f.time.advance(1s); // 150 s: 145 s idle
    EXPECT_EQ(f.finished, QStringList{"s1"});
    EXPECT_FALSE(f.watchdog->isRunning());
    EXPECT_EQ(f.time.pendingTimers(), 0);
}

TEST(ReceiveSessionWatchdogTest, ExactlyTwoMinutesIdleIsEnough)
{
    Fixture f;
    f.watchdog->touch("s1");
    f.time.advance(119s);
    f.watchdog->touch("s1"); // idle from 119 s; ticks at 120, 150, 180, 210, 240
    f.time.advance(120s);    // 239 s
    EXPECT_TRUE(f.finished.isEmpty());
    f.time.advance(1s); // the 240 s tick sees exactly 120 s
    EXPECT_EQ(f.finished, QStringList{"s1"});
}

TEST(ReceiveSessionWatchdogTest, SessionTouchedEverySixtySecondsNeverEnds)
{
    Fixture f;
    f.watchdog->touch("s1");
    for (int i = 0; i < 20; ++i) {
        f.time.advance(60s);
        f.watchdog->touch("s1");
    }
    EXPECT_TRUE(f.finished.isEmpty());
    EXPECT_TRUE(f.watchdog->isRunning());
}

TEST(ReceiveSessionWatchdogTest, StopOnlyForTheWatchedSession)
{
    Fixture f;
    f.watchdog->touch("s1");
    f.watchdog->stop("other");
    EXPECT_TRUE(f.watchdog->isRunning());
    EXPECT_EQ(f.watchdog->watchedSessionId(), QString("s1"));
    f.watchdog->stop("s1");
    EXPECT_FALSE(f.watchdog->isRunning());
    EXPECT_EQ(f.watchdog->watchedSessionId(), std::nullopt);
    f.time.advance(600s);
    EXPECT_TRUE(f.finished.isEmpty());
    // A new touch starts a new timer.
    f.watchdog->touch("s2");
    f.time.advance(150s);
    EXPECT_EQ(f.finished, QStringList{"s2"});
}

TEST(ReceiveSessionWatchdogTest, TickWithoutFinishKeepsAsking)
{
    // When finishing does not stop the watchdog (the session was already gone), later ticks ask again.
    test::FakeTimeSource time;
    QStringList asked;
    ReceiveSessionWatchdog watchdog(time, [&](const QString& id) { asked << id; });
    watchdog.touch("s1");
    time.advance(180s);
    EXPECT_EQ(asked, (QStringList{"s1", "s1", "s1"})); // 120, 150, 180
}
