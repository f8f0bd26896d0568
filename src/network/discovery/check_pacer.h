#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <deque>
#include <memory>

namespace loomtide {

// Lets outgoing checks begin a few per tick. Each check opens a TLS connection whose set-up runs on
// the event loop; a quick check of hundreds of devices begun at once would have their connections
// set up in the same turn and freeze the window. A check waits here before its request starts, so
// its time-outs count from the real start and the wait is never taken for a silent peer.
//
//     co_await pacer.turn();   // then start the request
class CheckPacer {
public:
    CheckPacer(int perTick, std::chrono::milliseconds tick) : m_perTick(perTick), m_tick(tick) {}
    CheckPacer(const CheckPacer&) = delete;
    CheckPacer& operator=(const CheckPacer&) = delete;

    struct Awaiter {
        CheckPacer& pacer;
        bool await_ready() { return pacer.tryBegin(); }
        void await_suspend(std::coroutine_handle<> handle) { pacer.m_waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    // Resumes once this check may begin; at once while the tick has room and nobody waits.
    // Waiters left when the pacer goes never resume (as with the project's other async gates).
    Awaiter turn() { return Awaiter{*this}; }

    int waiting() const { return static_cast<int>(m_waiting.size()); }

private:
    bool tryBegin()
    {
        scheduleTick();
        if (!m_waiting.empty() || m_begunThisTick >= m_perTick) return false;
        ++m_begunThisTick;
        return true;
    }

    void scheduleTick()
    {
        if (m_tickScheduled) return;
        m_tickScheduled = true;
        // A timer of the event loop: a late tick (a busy loop) only slows the pace further.
        QTimer::singleShot(m_tick, &m_context, [this] { onTick(); });
    }

    void onTick()
    {
        m_tickScheduled = false;
        m_begunThisTick = 0;
        if (m_waiting.empty()) return;
        scheduleTick();
        while (!m_waiting.empty() && m_begunThisTick < m_perTick) {
            ++m_begunThisTick;
            const std::coroutine_handle<> next = m_waiting.front();
            m_waiting.pop_front();
            next.resume();
        }
    }

    int m_perTick;
    std::chrono::milliseconds m_tick;
    int m_begunThisTick = 0;
    bool m_tickScheduled = false;
    std::deque<std::coroutine_handle<>> m_waiting;
    // Owns the pending tick: it goes with the pacer.
    QObject m_context;
};

} // namespace loomtide
