/*
 * Tests the in-memory network log, which keeps the newest 300 lines, notifies listeners on every
 * added line and passes lines on to the logger.
 */
#include "core/util/network_log_notifier.h"
#include "fake_time_source.h"
#include "log_capture.h"

#include <gtest/gtest.h>

using namespace loomtide;

TEST(NetworkLog, KeepsNewest300AndLogsEachLine)
{
    test::FakeTimeSource time;
    NetworkLogNotifier log(time);
    test::LogCapture capture(LogLevel::Info);
    int notifications = 0;
    QObject::connect(&log, &StateNotifierBase::changed, [&] { ++notifications; });

    for (int i = 1; i <= 301; ++i) {
        log.add(QStringLiteral("[UDP] line %1").arg(i));
        time.advance(Millis(1));
    }
    ASSERT_EQ(log.state().size(), 300u);
    EXPECT_EQ(log.state().front().log, "[UDP] line 2");
    EXPECT_EQ(log.state().back().log, "[UDP] line 301");
    // The clock moved 1 ms after the last line was added.
    EXPECT_EQ(log.state().back().timestamp, time.wallNow().addMSecs(-1));
    EXPECT_EQ(notifications, 301);
    ASSERT_EQ(capture.records().size(), 301u);
    EXPECT_EQ(capture.records().back().loggerName, "Network");
    EXPECT_EQ(capture.records().back().level, LogLevel::Info);

    for (int i = 302; i <= 1000; ++i)
        log.add(QStringLiteral("l%1").arg(i));
    EXPECT_EQ(log.state().size(), 300u);
    // Of 1000 lines the last 300 are 701 to 1000.
    EXPECT_EQ(log.state().front().log, "l701");

    log.clear();
    EXPECT_TRUE(log.state().empty());
}

TEST(NetworkLog, KeepsLineExactlyAsPassed)
{
    NetworkLogNotifier log;
    // The stored line keeps its raw line break.
    log.add("[TCP] a\nb");
    EXPECT_EQ(log.state().back().log, "[TCP] a\nb");
}
