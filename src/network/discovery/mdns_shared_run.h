#pragma once

#include "core/util/async.h"

#include <QCoro/QCoroTask>
#include <coroutine>
#include <exception>
#include <memory>
#include <vector>

namespace loomtide {

// A started task that any number of callers may wait for, like a stored future. Empty until
// started; compared by identity.
class MdnsSharedRun {
    struct State {
        bool done = false;
        std::exception_ptr failure;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

public:
    MdnsSharedRun() = default;

    // Starts the task at once.
    static MdnsSharedRun start(QCoro::Task<> task)
    {
        MdnsSharedRun run;
        run.m_state = std::make_shared<State>();
        startDetached(drive(std::move(task), run.m_state), QStringLiteral("mDNS task"));
        return run;
    }

    explicit operator bool() const { return static_cast<bool>(m_state); }
    bool operator==(const MdnsSharedRun& other) const { return m_state == other.m_state; }

    // Finishes when the task has; with rethrow, its failure reaches the waiter too.
    QCoro::Task<> wait(bool rethrow) const
    {
        auto state = m_state;
        if (!state) co_return;
        co_await Awaiter{state};
        if (rethrow && state->failure) std::rethrow_exception(state->failure);
    }

private:
    static QCoro::Task<> drive(QCoro::Task<> task, std::shared_ptr<State> state)
    {
        try {
            co_await std::move(task);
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
