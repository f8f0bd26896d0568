#pragma once

#include "core/util/async.h"

#include <QCoro/QCoroTask>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace loomtide {

// A running task that any number of callers may await: each gets its result or its failure.
// Compared by identity, so a holder can tell whether a stored one is still the one it started.
template <typename T>
class SharedTask {
    struct State {
        std::optional<T> value;
        std::exception_ptr failure;
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    // Starts the task now; it runs to its end whether or not anybody waits.
    static SharedTask start(QCoro::Task<T> task)
    {
        SharedTask shared;
        drive(shared.m_state, std::move(task));
        return shared;
    }

    bool isDone() const { return m_state->done; }
    bool operator==(const SharedTask& other) const { return m_state == other.m_state; }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume()
        {
            if (state->failure) std::rethrow_exception(state->failure);
            return *state->value;
        }
    };
    Awaiter wait() const { return Awaiter{m_state}; }

private:
    SharedTask() : m_state(std::make_shared<State>()) {}

    // Never fails: the outcome is kept for the waiters.
    static QCoro::Task<> drive(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        try {
            T value = co_await std::move(task);
            state->value.emplace(std::move(value));
        } catch (...) {
            state->failure = std::current_exception();
        }
        state->done = true;
        for (auto waiter : std::exchange(state->waiters, {}))
            resumeLater(waiter);
    }

    std::shared_ptr<State> m_state;
};

} // namespace loomtide
