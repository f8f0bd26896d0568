/*
 * Watches one receive session at a time and reports it once idle. A touch switches to the session
 * it names and restarts the idle count but leaves a running timer alone, so the ticks keep their
 * rhythm.
 */
#include "network/server/receive_session_watchdog.h"

namespace loomtide {

ReceiveSessionWatchdog::ReceiveSessionWatchdog(TimeSource& time, std::function<void(const QString&)> onIdle)
    : m_time(time), m_onIdle(std::move(onIdle))
{}

ReceiveSessionWatchdog::~ReceiveSessionWatchdog()
{
    m_timer.cancel();
}

void ReceiveSessionWatchdog::touch(const QString& sessionId)
{
    m_watchedSessionId = sessionId;
    m_lastActivity = m_time.now();
    if (!m_timer.isActive()) m_timer = m_time.periodic(kTickPeriod, [this] { tick(); });
}

void ReceiveSessionWatchdog::stop(const QString& sessionId)
{
    if (m_watchedSessionId != sessionId) return;
    m_watchedSessionId.reset();
    m_lastActivity.reset();
    m_timer.cancel();
    m_timer = TimerHandle();
}

void ReceiveSessionWatchdog::tick()
{
    if (!m_watchedSessionId || !m_lastActivity) return;
    // Activity 1 s after a tick is 119 s old at the fourth tick from then, still below the limit,
    // and 149 s old at the fifth.
    if (m_time.now() - *m_lastActivity >= kIdleLimit) m_onIdle(*m_watchedSessionId);
}

} // namespace loomtide
