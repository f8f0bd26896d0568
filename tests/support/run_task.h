#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <exception>
#include <functional>
#include <optional>

namespace loomtide::test {

// Runs a task to completion on the event loop (a nested loop: tests only). Unlike QCoro::waitFor,
// a failure of the task is rethrown here instead of hanging the loop.
template <typename T>
T runTask(QCoro::Task<T>&& task)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        auto w = [](QCoro::Task<> t, std::exception_ptr& f) -> QCoro::Task<> {
            try {
                co_await std::move(t);
            } catch (...) {
                f = std::current_exception();
            }
        };
        QCoro::waitFor(w(std::move(task), failure));
        if (failure) std::rethrow_exception(failure);
    } else {
        auto wrapped = [](QCoro::Task<T> t, std::exception_ptr& f) -> QCoro::Task<std::optional<T>> {
            try {
                T value = co_await std::move(t);
                co_return std::optional<T>(std::move(value));
            } catch (...) {
                f = std::current_exception();
            }
            co_return std::nullopt;
        };
        std::optional<T> result = QCoro::waitFor(wrapped(std::move(task), failure));
        if (failure) std::rethrow_exception(failure);
        return std::move(*result);
    }
}

// Processes events until the condition holds or the limit passes; returns the condition.
inline bool waitUntil(const std::function<bool()>& condition, int limitMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets queued resumptions run.
inline void drainEvents(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

} // namespace loomtide::test
