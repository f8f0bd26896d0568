#pragma once

#include <QDateTime>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace loomtide {

using Millis = std::chrono::milliseconds;

// A scheduled callback; cancel() stops it. Dropping the handle does not.
class TimerHandle {
public:
    struct State {
        bool active = true;
        std::function<void()> onCancel;
    };
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    void cancel();
    bool isActive() const { return m_state && m_state->active; }

private:
    std::shared_ptr<State> m_state;
};

// Monotonic time for every duration rule, wall time for timestamps, and timers; injectable so that
// tests run the program's time rules on a fake clock instead of sleeping.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    // Monotonic: never goes back when the wall clock is set back.
    virtual Millis now() const = 0;
    // Local wall time, for timestamps and log lines only.
    virtual QDateTime wallNow() const = 0;
    virtual TimerHandle singleShot(Millis delay, std::function<void()> callback) = 0;
    virtual TimerHandle periodic(Millis period, std::function<void()> callback) = 0;

    // co_await time.sleep(d) resumes the coroutine once d has passed on this source.
    struct SleepAwaiter {
        TimeSource& source;
        Millis delay;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            source.singleShot(delay, [handle] { handle.resume(); });
        }
        void await_resume() const noexcept {}
    };
    SleepAwaiter sleep(Millis delay) { return SleepAwaiter{*this, delay}; }
};

// The real clock: steady clock and QTimer on the current thread's event loop.
class SystemTimeSource final : public TimeSource {
public:
    Millis now() const override;
    QDateTime wallNow() const override;
    TimerHandle singleShot(Millis delay, std::function<void()> callback) override;
    TimerHandle periodic(Millis period, std::function<void()> callback) override;
};

// The process-wide real time source.
TimeSource& systemTime();

}  // namespace loomtide
