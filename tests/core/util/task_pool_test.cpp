/*
 * Checks a pool that runs coroutine jobs on a limited number of workers and streams their results
 * to a reader. Gates builds jobs that each wait on a gate of their own; a test opens the gates in
 * a chosen order, and collect() reads next() until it yields nullopt, which marks the closed
 * stream. Draining events between steps lets resumed coroutines run on before the next step.
 */
#include "core/util/task_pool.h"
#include "log_capture.h"
#include "run_task.h"

#include <gtest/gtest.h>

namespace loomtide {
namespace {

// Jobs that finish when the test says so, so the order of completion is under the test's control.
class Gates {
public:
    explicit Gates(int n) : m_gates(n) {}
    TaskPool<int>::Job job(int i)
    {
        // The coroutine reads this and i from the closure even after the wait, so both the Gates
        // and the job object must outlive the run.
        return [this, i]() -> QCoro::Task<int> {
            ++m_started;
            ++m_running;
            m_peak = std::max(m_peak, m_running);
            const bool ok = co_await m_gates[i].wait();
            // Counted down before the throw, so a failing job does not leave running() too high.
            --m_running;
            if (!ok) throw Error("job " + QString::number(i) + " broke");
            co_return i;
        };
    }
    std::vector<TaskPool<int>::Job> jobs()
    {
        std::vector<TaskPool<int>::Job> out;
        for (int i = 0; i < static_cast<int>(m_gates.size()); ++i)
            out.push_back(job(i));
        return out;
    }
    void open(int i, bool ok = true) { m_gates[i].answer(ok); }
    int started() const { return m_started; }
    int running() const { return m_running; }
    int peak() const { return m_peak; }

private:
    std::vector<OneShot<bool>> m_gates;
    int m_started = 0;
    int m_running = 0;
    int m_peak = 0;
};

// Reads the stream until it closes.
QCoro::Task<std::vector<int>> collect(std::shared_ptr<TaskPool<int>> pool)
{
    std::vector<int> out;
    while (true) {
        std::optional<int> next = co_await pool->next();
        if (!next) break;
        out.push_back(*next);
    }
    co_return out;
}

TEST(TaskPoolTest, BoundsConcurrencyAndStreamsInCompletionOrder)
{
    Gates gates(10);
    auto pool = TaskPool<int>::start(4, gates.jobs());
    EXPECT_EQ(gates.started(), 4);
    EXPECT_EQ(pool->running(), 4);
    // Each gate belongs to a job that is already running when it opens: 0 to 3 start first, then
    // the end of 3 starts 4, the end of 0 starts 5, and so on.
    const std::vector<int> order = {3, 0, 2, 1, 5, 4, 9, 6, 8, 7};
    for (int i : order) {
        test::drainEvents();
        gates.open(i);
    }
    const std::vector<int> results = test::runTask(collect(pool));
    EXPECT_EQ(results, order);
    EXPECT_EQ(gates.peak(), 4);
    EXPECT_TRUE(pool->isClosed());
}

TEST(TaskPoolTest, StartsNoMoreWorkersThanJobs)
{
    Gates gates(3);
    auto pool = TaskPool<int>::start(8, gates.jobs());
    EXPECT_EQ(pool->running(), 3);
    for (int i = 0; i < 3; ++i)
        gates.open(i);
    EXPECT_EQ(test::runTask(collect(pool)).size(), 3u);
}

TEST(TaskPoolTest, StopClosesWhenTheFirstRunningJobEndsAndDropsResults)
{
    Gates gates(5);
    auto pool = TaskPool<int>::start(2, gates.jobs());
    // Jobs 0 and 1 are running at this point. The end of job 1 closes the stream and its result is
    // dropped; job 0 may still finish later, and jobs 2 to 4 do not start.
    pool->stop();
    EXPECT_FALSE(pool->isClosed());
    gates.open(1);
    ASSERT_TRUE(test::waitUntil([&] { return pool->isClosed(); }));
    EXPECT_TRUE(test::runTask(collect(pool)).empty());
    gates.open(0);
    ASSERT_TRUE(test::waitUntil([&] { return pool->running() == 0; }));
    EXPECT_EQ(gates.started(), 2);
}

TEST(TaskPoolTest, WithoutJobsStaysOpenUntilClosedOrStopped)
{
    auto open = TaskPool<int>::start(4, {});
    test::drainEvents();
    EXPECT_FALSE(open->isClosed());
    open->stop();
    EXPECT_TRUE(open->isClosed());

    auto closing = TaskPool<int>::start(4, {});
    bool ended = false;
    auto reader = [](std::shared_ptr<TaskPool<int>> p, bool& e) -> QCoro::Task<> {
        std::optional<int> r = co_await p->next();
        e = !r.has_value();
    };
    // The reader stays suspended in next() until close() ends the stream; the repeated close()
    // must do no harm.
    auto task = reader(closing, ended);
    test::drainEvents();
    EXPECT_FALSE(ended);
    closing->close();
    closing->close();
    test::runTask(std::move(task));
    EXPECT_TRUE(ended);
}

TEST(TaskPoolTest, ResultsDeliveredBeforeListeningAreKept)
{
    std::vector<TaskPool<int>::Job> jobs;
    for (int i = 0; i < 3; ++i)
        jobs.push_back([i]() -> QCoro::Task<int> { co_return i * 10; });
    // These jobs end without suspending, so their results are there before collect() first asks
    // and must be buffered.
    auto pool = TaskPool<int>::start(2, std::move(jobs));
    EXPECT_EQ(test::runTask(collect(pool)), (std::vector<int>{0, 10, 20}));
}

TEST(TaskPoolTest, AFailingJobIsLoggedAndTheStreamStillCloses)
{
    test::LogCapture logs;
    Gates gates(3);
    auto pool = TaskPool<int>::start(1, gates.jobs());
    gates.open(0);
    test::drainEvents();
    // With one worker, job 1 starts only after job 0 has ended. Its error must not stop the
    // worker, or job 2 would not run and the stream would not close.
    gates.open(1, false);
    test::drainEvents();
    gates.open(2);
    EXPECT_EQ(test::runTask(collect(pool)), (std::vector<int>{0, 2}));
    EXPECT_TRUE(logs.printed().contains("job 1 broke")) << logs.printed().toStdString();
}

} // namespace
} // namespace loomtide
