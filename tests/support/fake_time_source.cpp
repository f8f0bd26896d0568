/*
 * Keeps timers in a map sorted by due time and fires them only from advance(), which moves the
 * clock to each due time before running the callback. An entry whose shared state has gone
 * inactive stays in the map until it falls due, and is then dropped without firing.
 */
#include "fake_time_source.h"

namespace loomtide::test {

TimerHandle FakeTimeSource::add(Millis delay, Millis period, std::function<void()> callback)
{
    auto state = std::make_shared<TimerHandle::State>();
    m_timers.emplace(std::make_pair(m_now + std::max(delay, Millis(0)), m_sequence++),
                     Entry{state, period, std::move(callback)});
    return TimerHandle(state);
}

TimerHandle FakeTimeSource::singleShot(Millis delay, std::function<void()> callback)
{
    return add(delay, Millis(0), std::move(callback));
}

TimerHandle FakeTimeSource::periodic(Millis period, std::function<void()> callback)
{
    return add(period, period, std::move(callback));
}

void FakeTimeSource::advance(Millis by)
{
    const Millis target = m_now + by;
    while (!m_timers.empty() && m_timers.begin()->first.first <= target) {
        auto node = m_timers.extract(m_timers.begin());
        Entry entry = std::move(node.mapped());
        m_now = std::max(m_now, node.key().first);
        if (!entry.state->active) continue;
        if (entry.period > Millis(0)) {
            auto callback = entry.callback;
            // Queued again before the call, which therefore runs from a copy. With a period of 10
            // ms, advance(25) fires at 10 and 20 and leaves 30 queued.
            m_timers.emplace(std::make_pair(m_now + entry.period, m_sequence++), std::move(entry));
            callback();
        } else {
            entry.state->active = false;
            entry.callback();
        }
    }
    m_now = target;
}

int FakeTimeSource::pendingTimers() const
{
    int count = 0;
    for (const auto& [key, entry] : m_timers)
        if (entry.state->active) ++count;
    return count;
}

} // namespace loomtide::test
