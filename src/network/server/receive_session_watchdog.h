#pragma once

#include "core/util/time_source.h"

#include <QString>
#include <functional>
#include <optional>

namespace loomtide {

// Ends a receive session that stops moving: while one is watched, a tick every 30 s asks for it to be
// finished once it has been idle for 120 s or more, so an idle session ends 120 to 150 s after its
// last activity.
class ReceiveSessionWatchdog {
public:
    static constexpr Millis kTickPeriod{30'000};
    static constexpr Millis kIdleLimit{120'000};

    // onIdle(sessionId) is asked to finish the session; it is expected to call stop() when it does.
    ReceiveSessionWatchdog(TimeSource& time, std::function<void(const QString&)> onIdle);
    ~ReceiveSessionWatchdog();
    ReceiveSessionWatchdog(const ReceiveSessionWatchdog&) = delete;
    ReceiveSessionWatchdog& operator=(const ReceiveSessionWatchdog&) = delete;

    // Records activity of that session and starts the timer when none runs.
    void touch(const QString& sessionId);
    // Forgets the watched session and cancels the timer, only when the id is the watched one.
    void stop(const QString& sessionId);

    bool isRunning() const { return m_timer.isActive(); }
    const std::optional<QString>& watchedSessionId() const { return m_watchedSessionId; }

private:
    void tick();

    TimeSource& m_time;
    std::function<void(const QString&)> m_onIdle;
    TimerHandle m_timer;
    std::optional<QString> m_watchedSessionId;
    std::optional<Millis> m_lastActivity;
};

} // namespace loomtide
