/*
 * Runs timers against a base clock plus an offset that only grows. Pending timers sit in a map
 * ordered by due time, and a single QTimer is armed for the earliest active one. Adding a timer,
 * advancing and a timeout all end in rearm(), which keeps the two in step.
 */
#include "harness/shifted_time_source.h"

#include <algorithm>

namespace loomtide {

ShiftedTimeSource::ShiftedTimeSource(TimeSource& base, QObject* parent) : QObject(parent), m_base(base)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { fireDue(); });
}

TimerHandle ShiftedTimeSource::singleShot(Millis delay, std::function<void()> callback)
{
    return add(delay, Millis(0), std::move(callback));
}

TimerHandle ShiftedTimeSource::periodic(Millis period, std::function<void()> callback)
{
    return add(period, period, std::move(callback));
}

void ShiftedTimeSource::advance(Millis by)
{
    if (by > Millis(0)) m_offset += by;
    fireDue();
}

TimerHandle ShiftedTimeSource::add(Millis delay, Millis period, std::function<void()> callback)
{
    auto state = std::make_shared<TimerHandle::State>();
    // The sequence number keeps keys unique and fires timers with equal due times in the order
    // they were added.
    m_timers.emplace(std::make_pair(now() + std::max(delay, Millis(0)), m_sequence++),
                     Entry{state, period, std::move(callback)});
    rearm();
    return TimerHandle(state);
}

void ShiftedTimeSource::fireDue()
{
    while (!m_timers.empty() && m_timers.begin()->first.first <= now()) {
        auto node = m_timers.extract(m_timers.begin());
        Entry entry = std::move(node.mapped());
        if (!entry.state->active) continue;
        if (entry.period > Millis(0)) {
            // Ticks a jump skipped over are merged into one, as a real timer does.
            Millis next = node.key().first + entry.period;
            // With period 10, due time 100 and now 135, 110 has passed, so the next tick is 145.
            if (next <= now()) next = now() + entry.period;
            // Copied because the entry moves back into the map before the call, where the callback
            // may itself change the timers.
            auto callback = entry.callback;
            m_timers.emplace(std::make_pair(next, m_sequence++), std::move(entry));
            callback();
        } else {
            entry.state->active = false;
            entry.callback();
        }
    }
    rearm();
}

void ShiftedTimeSource::rearm()
{
    while (!m_timers.empty() && !m_timers.begin()->second.state->active)
        m_timers.erase(m_timers.begin());
    if (m_timers.empty()) {
        m_timer.stop();
        return;
    }
    const Millis wait = std::max(Millis(0), m_timers.begin()->first.first - now());
    // Capped at a day to fit QTimer's int; an early wake finds nothing due and rearms.
    m_timer.start(static_cast<int>(std::min<Millis>(wait, Millis(24 * 3600 * 1000)).count()));
}

} // namespace loomtide
