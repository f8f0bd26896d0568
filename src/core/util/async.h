#pragma once

#include "core/util/error.h"
#include "core/util/log.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace loomtide {

// Resumes a suspended coroutine from the event loop rather than inside the caller's stack.
void resumeLater(std::coroutine_handle<> handle);

namespace detail {
QCoro::Task<> runLogged(QCoro::Task<> task, QString what, Logger logger);
}

// Starts work nobody awaits. QCoro drops the exception of an unawaited task silently,
// so failures are logged here at WARNING on the given logger.
void startDetached(QCoro::Task<> task, const QString& what,
                   const Logger& logger = Logger::get(QStringLiteral("Async")));

template <typename T>
void startDetached(QCoro::Task<T> task, const QString& what,
                   const Logger& logger = Logger::get(QStringLiteral("Async")))
{
    startDetached([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)), what, logger);
}

// A FIFO asynchronous mutex: holders run one at a time in the order they asked. A failing holder
// releases the lock on unwinding, so it never blocks the next one. Its state outlives it: a holder
// that finishes after the mutex's owner died releases nothing, and waiters left then never resume.
class AsyncMutex {
    struct State {
        bool locked = false;
        bool ended = false;
        std::deque<std::coroutine_handle<>> waiters;
    };

public:
    AsyncMutex() : m_state(std::make_shared<State>()) {}
    ~AsyncMutex()
    {
        m_state->ended = true;
        m_state->waiters.clear();
    }
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    class Guard {
    public:
        Guard() = default;
        explicit Guard(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        Guard(Guard&& other) noexcept = default;
        Guard& operator=(Guard&& other) noexcept
        {
            if (this != &other) {
                release();
                m_state = std::move(other.m_state);
            }
            return *this;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }
        void release()
        {
            if (auto state = std::move(m_state)) AsyncMutex::unlock(std::move(state));
        }

    private:
        std::shared_ptr<State> m_state;
    };

    struct LockAwaiter {
        std::shared_ptr<State> state;
        bool await_ready()
        {
            if (state->locked) return false;
            state->locked = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        Guard await_resume() { return Guard(state); }
    };

    // co_await mutex.lock() gives a guard that holds the lock until destroyed.
    LockAwaiter lock() { return LockAwaiter{m_state}; }
    bool isLocked() const { return m_state->locked; }

    // Runs fn (returning a Task) while holding the lock; its result or failure reaches the caller.
    template <typename Fn>
    auto run(Fn fn) -> decltype(fn())
    {
        auto guard = co_await lock();
        co_return co_await fn();
    }

private:
    static void unlock(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

// A cancellation flag shared by the parties of one operation; compared by identity.
class CancelToken {
public:
    CancelToken();
    void cancel() const;
    bool isCancelled() const;
    // The object that emits cancelled(); connect to it to react at once.
    QObject* notifier() const;
    bool operator==(const CancelToken& other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<class CancelTokenState> m_state;
};

class CancelTokenState : public QObject {
    Q_OBJECT
public:
    bool cancelled = false;
signals:
    void cancelledSignal();
};

// A single-use channel: answered once; an answer given before anyone waits is kept.
template <typename T>
class OneShot {
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

public:
    OneShot() : m_state(std::make_shared<State>()) {}

    // Returns false when already answered (the first answer wins).
    bool answer(T value) const
    {
        if (m_state->value) return false;
        m_state->value = std::move(value);
        if (auto waiter = std::exchange(m_state->waiter, nullptr)) resumeLater(waiter);
        return true;
    }
    bool isAnswered() const { return m_state->value.has_value(); }
    const std::optional<T>& value() const { return m_state->value; }
    bool operator==(const OneShot& other) const { return m_state == other.m_state; }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
        T await_resume() { return *state->value; }
    };
    // One waiter at a time.
    Awaiter wait() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state;
};

// A weak view of a Lifetime. Code that suspends checks it after every co_await before it touches
// its object (or, given as a navigator context, the screen: "still shown").
class LifetimeRef {
public:
    LifetimeRef() = default;
    bool isAlive() const { return !m_alive.expired(); }
    bool isShown() const { return isAlive(); }
    explicit operator bool() const { return isAlive(); }

private:
    friend class Lifetime;
    explicit LifetimeRef(std::weak_ptr<void> alive) : m_alive(std::move(alive)) {}
    std::weak_ptr<void> m_alive;
};

// The one lifetime guard: owned by any object whose coroutines may outlive it (a notifier, a
// controller, a screen); end() or destruction ends every ref. Declare it as the owner's last member,
// so it ends first when the owner is destroyed.
class Lifetime {
public:
    Lifetime() : m_alive(std::make_shared<int>(0)) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    LifetimeRef ref() const { return LifetimeRef(m_alive); }
    void end() { m_alive.reset(); }
    bool isAlive() const { return static_cast<bool>(m_alive); }

private:
    std::shared_ptr<void> m_alive;
};

// A screen's "still shown" guard, as the UI services hand it out.
using ScreenRef = LifetimeRef;

} // namespace loomtide
