/*
 * Exercises the coroutine helpers: mutex, one-shot channel, cancel token, screen lifetime,
 * detached tasks, and the fake clock and task runner used by tests. The typical pattern starts a
 * coroutine that suspends, triggers one event, lets queued resumptions run with drainEvents, and
 * then inspects shared state. Time-based cases advance the fake clock instead, which resumes
 * sleepers without real waiting. Failures of detached tasks have no awaiting caller, so they are
 * observed through a log capture created before the task starts.
 */
#include "core/util/async.h"
#include "fake_time_source.h"
#include "log_capture.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace loomtide;
using test::drainEvents;

namespace {

QCoro::Task<> holder(AsyncMutex& mutex, std::vector<int>& order, int id, OneShot<bool> release, bool fail)
{
    // The guard lives in the coroutine frame, so the lock is freed both on a normal end and when
    // the throw below unwinds. The mutex and the vector are held by reference and must outlive the
    // coroutine.
    auto guard = co_await mutex.lock();
    order.push_back(id);
    co_await release.wait();
    if (fail) throw Error(QStringLiteral("failed %1").arg(id));
}

} // namespace

TEST(AsyncMutex, RunsHoldersInOrderAndSurvivesFailure)
{
    AsyncMutex mutex;
    std::vector<int> order;
    std::vector<OneShot<bool>> releases(4);
    test::LogCapture capture(LogLevel::Warning);
    // All four start at once; holder 0 gets the lock and the others queue behind it. Holder 1 is
    // the one that will fail.
    for (int i = 0; i < 4; ++i)
        startDetached(holder(mutex, order, i, releases[i], i == 1), QStringLiteral("holder"));
    drainEvents();
    EXPECT_EQ(order, std::vector<int>({0}));
    releases[0].answer(true);
    drainEvents();
    EXPECT_EQ(order, std::vector<int>({0, 1}));
    releases[1].answer(true); // fails while holding the lock
    drainEvents();
    EXPECT_EQ(order, std::vector<int>({0, 1, 2}));
    releases[3].answer(true); // answered before its holder waits: kept
    // Lets holder 2 finish; holder 3 then finds its stored answer and runs to its end without a
    // further release.
    releases[2].answer(true);
    drainEvents();
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3}));
    test::waitUntil([&] { return !mutex.isLocked(); });
    EXPECT_FALSE(mutex.isLocked());
    // Just holder 1 failed, and its error came out as a log record built from the label given to
    // startDetached.
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].message, "holder failed");
    EXPECT_EQ(*capture.records()[0].error, "failed 1");
}

TEST(AsyncMutex, RunPassesResultAndFailure)
{
    AsyncMutex mutex;
    const int value = test::runTask(mutex.run([]() -> QCoro::Task<int> { co_return 7; }));
    EXPECT_EQ(value, 7);
    EXPECT_THROW(test::runTask(mutex.run([]() -> QCoro::Task<int> {
                     throw Error("no");
                     // Never reached, but it makes the lambda a coroutine. Without it the error
                     // would be thrown by the call itself and not carried by the task.
                     co_return 0;
                 })),
                 Error);
    EXPECT_FALSE(mutex.isLocked());
}

TEST(OneShot, AnsweredOnceAndKeepsEarlyAnswer)
{
    OneShot<QString> channel;
    EXPECT_TRUE(channel.answer("first"));
    EXPECT_FALSE(channel.answer("second"));
    // The channel is a parameter and not a capture, because captures die with the temporary lambda
    // while a suspended coroutine may still need them. The copy shares its state with the
    // original, so the earlier answer is visible here.
    const QString got = test::runTask([](OneShot<QString> c) -> QCoro::Task<QString> {
        auto v = co_await c.wait();
        co_return v;
    }(channel));
    EXPECT_EQ(got, "first");

    OneShot<int> late;
    int result = 0;
    // The opposite order: the coroutine waits first, result stays 0, and the later answer resumes
    // it.
    startDetached([](OneShot<int> c, int* out) -> QCoro::Task<> { *out = co_await c.wait(); }(late, &result), "wait");
    drainEvents();
    EXPECT_EQ(result, 0);
    late.answer(42);
    drainEvents();
    EXPECT_EQ(result, 42);
}

TEST(CancelToken, SignalsOnceAndComparesByIdentity)
{
    CancelToken token;
    // Both tokens refer to one state, so cancelling the copy is seen through the original, and the
    // second cancel emits nothing.
    CancelToken copy = token;
    int emitted = 0;
    QObject::connect(static_cast<CancelTokenState*>(token.notifier()), &CancelTokenState::cancelledSignal,
                     [&] { ++emitted; });
    EXPECT_FALSE(copy.isCancelled());
    copy.cancel();
    copy.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(token, copy);
    EXPECT_FALSE(token == CancelToken());
}

TEST(Lifetime, RefsSeeTheEnd)
{
    // Declared outside the block so that it outlives the Lifetime it refers to.
    ScreenRef ref;
    {
        Lifetime screen;
        ref = screen.ref();
        EXPECT_TRUE(ref.isShown());
    }
    EXPECT_FALSE(ref.isShown());
}

TEST(StartDetached, LogsFailureOfUnawaitedTask)
{
    test::LogCapture capture(LogLevel::Warning);
    startDetached(
        []() -> QCoro::Task<int> {
            throw Error("lost");
            co_return 1;
        }(),
        "background job", Logger::get("Init"));
    // No drainEvents is needed: the task throws before it suspends, and the record must exist once
    // startDetached returns.
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].loggerName, "Init");
    EXPECT_EQ(*capture.records()[0].error, "lost");
}

TEST(FakeTime, FiresDueTimersInOrderAndSleeps)
{
    test::FakeTimeSource time;
    QStringList fired;
    const Millis start = time.now();
    // Created before the timer due at 100 ms, so the order checked below follows due times and not
    // creation. The callbacks read the clock, which must stand at the due time and not at the end
    // of the advance.
    TimerHandle b =
        time.singleShot(Millis(300), [&] { fired << QStringLiteral("b@%1").arg((time.now() - start).count()); });
    TimerHandle a =
        time.singleShot(Millis(100), [&] { fired << QStringLiteral("a@%1").arg((time.now() - start).count()); });
    auto cancelled = time.singleShot(Millis(200), [&] { fired << "never"; });
    auto periodic =
        time.periodic(Millis(150), [&] { fired << QStringLiteral("p@%1").arg((time.now() - start).count()); });
    cancelled.cancel();
    time.advance(Millis(299));
    EXPECT_EQ(fired, (QStringList{"a@100", "p@150"}));
    // The one-shot and the second periodic tick both fall due at 300 ms; the one-shot, created
    // first, fires first.
    time.advance(Millis(1));
    EXPECT_EQ(fired, (QStringList{"a@100", "p@150", "b@300", "p@300"}));
    periodic.cancel();
    time.advance(Millis(1000));
    EXPECT_EQ(fired.size(), 4);
    // 299 + 1 + 1000: the clock moves on even when no timer is left to fire.
    EXPECT_EQ(time.now() - start, Millis(1300));

    bool woke = false;
    startDetached(
        [](test::FakeTimeSource& t, bool& w) -> QCoro::Task<> {
            co_await t.sleep(Millis(120'000));
            w = true;
        }(time, woke),
        "sleep");
    time.advance(Millis(119'999));
    EXPECT_FALSE(woke);
    time.advance(Millis(1));
    EXPECT_TRUE(woke);
}

TEST(RunTask, RethrowsFailureOfVoidTask)
{
    EXPECT_THROW(test::runTask([]() -> QCoro::Task<> {
                     throw Error("void failure");
                     co_return;
                 }()),
                 Error);
}
