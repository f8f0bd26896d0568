/*
 * Checks which event name a logind signal and its flag produce, and how the logind source behaves
 * where logind cannot be reached.
 */
#include "desktop/platform/power_events.h"
#include "log_capture.h"

#include <gtest/gtest.h>

using namespace loomtide;

TEST(PowerEvents, LogindSignalsMapToEvents)
{
    struct Case {
        QString signal;
        bool starting;
        std::optional<QString> event;
    } cases[] = {
        {"PrepareForSleep", true, QString("sleep")},
        {"PrepareForSleep", false, QString("woke_up")},
        {"PrepareForShutdown", true, QString("terminate_app")},
        {"PrepareForShutdown", false, std::nullopt},
        {"Other", true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(powerEventForLogind(c.signal, c.starting), c.event) << c.signal.toStdString();
}

// Tests run without logind (and usually without a system bus): one warning, no failure.
TEST(PowerEvents, MissingLogindIsOneWarning)
{
    // Installed before the source is built, since the warning comes from its constructor.
    test::LogCapture capture(LogLevel::Warning);
    bool terminated = false;
    LogindPowerEventSource source([&] { terminated = true; });
    // With logind present the warning is not checked, but the callback below still is.
    if (!source.isConnected()) {
        ASSERT_EQ(capture.records().size(), 1u);
        EXPECT_EQ(capture.records()[0].message, "Power events are not available");
    }
    source.terminateWindow();
    EXPECT_TRUE(terminated);
}
