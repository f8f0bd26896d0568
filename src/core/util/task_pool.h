#pragma once

#include "core/util/async.h"
#include "core/util/error.h"
#include "core/util/log.h"

#include <QCoro/QCoroTask>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace loomtide {

// Runs a fixed queue of asynchronous jobs with at most `concurrency` at once, on the event loop,
// and streams their results in the order the jobs finish. A pool started with jobs closes its
// stream after the last result; one started without jobs stays open until stop() or close().
//
//     auto pool = TaskPool<Result>::start(8, std::move(jobs));
//     while (true) {
//         std::optional<Result> r = co_await pool->next();
//         if (!r) break;
//         ...
//     }
template <typename T>
class TaskPool : public std::enable_shared_from_this<TaskPool<T>> {
public:
    using Job = std::function<QCoro::Task<T>()>;

    static std::shared_ptr<TaskPool> start(int concurrency, std::vector<Job> jobs)
    {
        std::shared_ptr<TaskPool> pool(new TaskPool(concurrency, std::move(jobs)));
        pool->startWorkers();
        return pool;
    }

    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // The results stream, for its one listener: the next result, or none once the stream is
    // closed and every delivered result has been read.
    struct NextAwaiter {
        std::shared_ptr<TaskPool> pool;
        bool await_ready() const noexcept { return !pool->m_buffer.empty() || pool->m_closed; }
        void await_suspend(std::coroutine_handle<> handle) { pool->m_listener = handle; }
        std::optional<T> await_resume()
        {
            if (pool->m_buffer.empty()) return std::nullopt;
            std::optional<T> out(std::move(pool->m_buffer.front()));
            pool->m_buffer.pop_front();
            return out;
        }
    };
    NextAwaiter next() { return NextAwaiter{this->shared_from_this()}; }

    // Drops the queued jobs; running jobs finish, but their results are dropped. The stream closes
    // now when no worker runs, otherwise when the first worker ends.
    void stop()
    {
        m_stopped = true;
        m_queue.clear();
        if (m_running == 0) close();
    }

    // Closes the stream once.
    void close()
    {
        if (m_closed) return;
        m_closed = true;
        wakeListener();
    }

    bool isClosed() const { return m_closed; }
    bool isStopped() const { return m_stopped; }
    int running() const { return m_running; }
    int concurrency() const { return m_concurrency; }

private:
    TaskPool(int concurrency, std::vector<Job> jobs)
        : m_queue(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end())),
          m_concurrency(concurrency), m_keepOpen(jobs.empty())
    {}

    void startWorkers()
    {
        while (!m_stopped && !m_queue.empty() && m_running < m_concurrency && !m_closed) {
            ++m_running;
            startDetached(worker(this->shared_from_this()), QStringLiteral("Task pool worker"), logger());
        }
    }

    static QCoro::Task<> worker(std::shared_ptr<TaskPool> self)
    {
        while (!self->m_queue.empty() && !self->m_stopped) {
            Job job = std::move(self->m_queue.front());
            self->m_queue.pop_front();
            std::optional<T> result;
            try {
                T value = co_await job();
                result.emplace(std::move(value));
            } catch (const std::exception& e) {
                // A failed job loses only its own result; the worker carries on so the stream still closes.
                logger().warning(QStringLiteral("Task pool job failed"), errorText(e));
            } catch (...) {
                logger().warning(QStringLiteral("Task pool job failed"), QStringLiteral("unknown error"));
            }
            if (self->m_stopped || self->m_closed) break;
            if (result) self->deliver(std::move(*result));
        }
        --self->m_running;
        if (self->m_stopped || (self->m_running == 0 && !self->m_keepOpen)) self->close();
    }

    void deliver(T value)
    {
        m_buffer.push_back(std::move(value));
        wakeListener();
    }

    void wakeListener()
    {
        if (auto listener = std::exchange(m_listener, nullptr)) resumeLater(listener);
    }

    static Logger logger() { return Logger::get(QStringLiteral("TaskPool")); }

    std::deque<Job> m_queue;
    int m_concurrency;
    int m_running = 0;
    bool m_stopped = false;
    bool m_closed = false;
    bool m_keepOpen;
    std::deque<T> m_buffer;
    std::coroutine_handle<> m_listener;
};

} // namespace loomtide
