#pragma once

#include "core/util/time_source.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace loomtide {

// The one orderly way to end the process on desktop: hide the window, then remove the tray icon and
// send the exit announcement together (at most 400 ms), then destroy the window. Runs at most once.
class ExitSequence {
public:
    // Clean-up jobs may not outlast this: the process ends anyway.
    static constexpr Millis kCleanupLimit{400};

    struct Steps {
        std::function<void()> hideWindow;
        std::function<void()> removeTray;
        std::function<QCoro::Task<>()> sendExitAnnouncement;
        // Ends the process (destroying the main window does).
        std::function<void()> destroyWindow;
    };

    explicit ExitSequence(Steps steps, TimeSource& time = systemTime());

    QCoro::Task<> exitApp(bool alreadyHidden = false);
    bool isExiting() const { return m_started; }

private:
    Steps m_steps;
    TimeSource& m_time;
    bool m_started = false;
};

} // namespace loomtide
