/*
 * Tests how log records become text and which levels are let through. Formatting is checked on
 * whole expected lines, including control and direction characters that must be escaped so that a
 * message stays on its own line. Level filtering is checked through a log capture set to a given
 * root level.
 */
#include "core/util/log.h"
#include "log_capture.h"

#include <gtest/gtest.h>

using namespace loomtide;

namespace {

std::chrono::system_clock::time_point localTime(int y, int mo, int d, int h, int mi, int s, long micros)
{
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so December 2026 becomes 126 and 11.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Lets mktime decide whether daylight saving time applies. The time is built as local time, so
    // the expected text holds in any time zone.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::microseconds(micros);
}

} // namespace

TEST(LogFormat, LinesAsPrinted)
{
    const auto t = localTime(2026, 12, 14, 20, 31, 12, 345000);
    const auto tMicro = localTime(2026, 12, 14, 20, 31, 12, 345678);
    // Whole milliseconds print three decimals, other times six. The bracketed level is padded on
    // the left to ten characters, which lines up [INFO] with [WARNING]. The error starts a new
    // line with its own line breaks escaped, while the stack trace keeps its breaks. One literal
    // is split after \x01 because the following d would be read as another hex digit.
    struct Case {
        LogRecord record;
        QString expected;
    } cases[] = {
        {{LogLevel::Info, "Server started", "Server", t, {}, {}},
         "2026-12-14 20:31:12.345    [INFO] [Server] Server started"},
        {{LogLevel::Fine, "probe", "NearbyDevices", tMicro, {}, {}},
         "2026-12-14 20:31:12.345678    [FINE] [NearbyDevices] probe"},
        {{LogLevel::Warning, "Failed to init tray", "TrayHelper", t, QString("boom"), QString("#0 a\n#1 b")},
         "2026-12-14 20:31:12.345 [WARNING] [TrayHelper] Failed to init tray\nboom\n#0 a\n#1 b"},
        // A peer-chosen name cannot start a line of its own.
        {{LogLevel::Info,
          "[TCP] Hello from evil\n2026-12-14 00:00:00.000    [INFO] [Server] fake",
          "Network",
          t,
          {},
          {}},
         "2026-12-14 20:31:12.345    [INFO] [Network] [TCP] Hello from evil\\n2026-12-14 00:00:00.000    [INFO] "
         "[Server] fake"},
        {{LogLevel::Warning,
          "a\rb\tc\x01"
          "d\x7f",
          "Mdns",
          t,
          QString("err\nline"),
          {}},
         "2026-12-14 20:31:12.345 [WARNING] [Mdns] a\\rb\\tc\\x01d\\x7f\nerr\\nline"},
        {{LogLevel::Info, QString::fromUtf16(u"name\u2028x ünïcode"), "Network", t, {}, {}},
         QString::fromUtf16(u"2026-12-14 20:31:12.345    [INFO] [Network] name\\u2028x ünïcode")},
        // Nor reorder what follows it.
        {{LogLevel::Info, QString::fromUtf16(u"[409] \u202Eevil\u2066x\u2069"), "Network", t, {}, {}},
         "2026-12-14 20:31:12.345    [INFO] [Network] [409] \\u202eevil\\u2066x\\u2069"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatLogRecord(c.record), c.expected) << c.expected.toStdString();
}

TEST(LogFormat, LevelFilter)
{
    // A record passes when its level is at least the root level, equality included.
    struct Case {
        LogLevel root;
        LogLevel record;
        bool printed;
    } cases[] = {
        {LogLevel::Info, LogLevel::Fine, false},    {LogLevel::Info, LogLevel::Info, true},
        {LogLevel::Info, LogLevel::Warning, true},  {LogLevel::All, LogLevel::Fine, true},
        {LogLevel::Warning, LogLevel::Info, false},
    };
    for (const auto& c : cases) {
        // A new capture per case, so the count starts at zero.
        test::LogCapture capture(c.root);
        Logger::get("NearbyDevices").log(c.record, "x");
        EXPECT_EQ(capture.records().size(), c.printed ? 1u : 0u)
            << static_cast<int>(c.root) << " " << static_cast<int>(c.record);
    }
}

TEST(LogFormat, LevelValues)
{
    // The filter depends on the order of these numbers: All lies below every other level, so it
    // lets them all through.
    EXPECT_EQ(static_cast<int>(LogLevel::All), 0);
    EXPECT_EQ(static_cast<int>(LogLevel::Fine), 500);
    EXPECT_EQ(static_cast<int>(LogLevel::Info), 800);
    EXPECT_EQ(static_cast<int>(LogLevel::Warning), 900);
}
