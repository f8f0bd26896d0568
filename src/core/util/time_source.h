#pragma once

#include <QDateTime>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace loomtide {

using Millis = std::chrono::milliseconds;

// A scheduled callback, owned by its handle: destroying or overwriting the handle cancels it, so a
// callback never outlives the object that holds its handle. detach() lets it run unowned, for
// callbacks that guard themselves.
class TimerHandle {
public:
    struct State {
        bool active = true;
        std::function<void()> onCancel;
    };
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    TimerHandle(TimerHandle&& other) noexcept = default;
    TimerHandle& operator=(TimerHandle&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle() { cancel(); }

    void cancel();
    void detach() { m_state.reset(); }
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
    [[nodiscard]] virtual TimerHandle singleShot(Millis delay, std::function<void()> callback) = 0;
    [[nodiscard]] virtual TimerHandle periodic(Millis period, std::function<void()> callback) = 0;

    // co_await time.sleep(d) resumes the coroutine once d has passed on this source. The awaiter
    // lives in the sleeping frame and holds the timer: a frame destroyed while asleep is never resumed.
    struct SleepAwaiter {
        TimeSource& source;
        Millis delay;
        TimerHandle timer{};
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            timer = source.singleShot(delay, [handle] { handle.resume(); });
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
    [[nodiscard]] TimerHandle singleShot(Millis delay, std::function<void()> callback) override;
    [[nodiscard]] TimerHandle periodic(Millis period, std::function<void()> callback) override;
};

// The process-wide real time source.
TimeSource& systemTime();

} // namespace loomtide
