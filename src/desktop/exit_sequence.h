#pragma once

#include "core/util/time_source.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace loomtide {

// The one orderly way to end the process on desktop: hide the window, then remove the tray icon and
// send the exit announcement together (at most 400 ms), then wait for the writes already queued
// (at most 5 s), then destroy the window. Runs at most once.
class ExitSequence {
public:
    // Clean-up jobs may not outlast this: the process ends anyway.
    static constexpr Millis kCleanupLimit{400};
    // What was answered as stored must reach the disk; a write that hangs may not keep the process.
    static constexpr Millis kWritesLimit{5000};

    struct Steps {
        std::function<void()> hideWindow;
        std::function<void()> removeTray;
        std::function<QCoro::Task<>()> sendExitAnnouncement;
        // Ends the process (destroying the main window does).
        std::function<void()> destroyWindow;
        // Whether writes are queued or running (the history's, the preferences'), and the wait
        // for them; the server keeps answering meanwhile.
        std::function<bool()> writesPending;
        std::function<QCoro::Task<>()> waitForWrites;
    };

    explicit ExitSequence(Steps steps, TimeSource& time = systemTime());

    QCoro::Task<> exitApp(bool alreadyHidden = false);
    bool isExiting() const { return m_started; }
    // True once the window is being destroyed: the process ends now.
    bool isEnding() const { return m_ending; }

private:
    Steps m_steps;
    TimeSource& m_time;
    bool m_started = false;
    bool m_ending = false;
};

} // namespace loomtide
