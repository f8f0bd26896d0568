// Timer handles own their timers: a dropped or overwritten handle cancels, a detached one runs.

#include "core/util/async.h"
#include "core/util/time_source.h"
#include "fake_time_source.h"
#include "harness/shifted_time_source.h"
#include "run_task.h"

#include <QCoro/QCoroTimer>

#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace loomtide;
using namespace std::chrono_literals;

namespace {

// Each time source with a way to let a given span pass on it.
struct Source {
    const char* name;
    std::function<std::unique_ptr<TimeSource>()> make;
    std::function<void(TimeSource&, Millis)> pass;
};

void spin(Millis span)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < span.count() + 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

const Source kSources[] = {
    {"fake", [] { return std::make_unique<test::FakeTimeSource>(); },
     [](TimeSource& t, Millis d) { static_cast<test::FakeTimeSource&>(t).advance(d); }},
    {"shifted", [] { return std::make_unique<ShiftedTimeSource>(); },
     [](TimeSource& t, Millis d) {
         static_cast<ShiftedTimeSource&>(t).advance(d);
         spin(Millis(0));
     }},
    {"system", [] { return std::make_unique<SystemTimeSource>(); }, [](TimeSource&, Millis d) { spin(d); }},
};

class TimerLifetime : public ::testing::TestWithParam<Source> {};

TEST_P(TimerLifetime, DroppedAndOverwrittenHandlesNeverFireDetachedAndHeldOnesDo)
{
    auto time = GetParam().make();
    // A callback that would reach freed memory if it ran after its owner went.
    auto owner = std::make_unique<int>(0);
    int* target = owner.get();
    QStringList fired;
    {
        TimerHandle dropped = time->singleShot(20ms, [target, &fired] {
            ++*target;
            fired << "dropped";
        });
        TimerHandle droppedPeriodic = time->periodic(10ms, [target, &fired] {
            ++*target;
            fired << "dropped periodic";
        });
    }
    owner.reset();
    TimerHandle held = time->singleShot(20ms, [&] { fired << "held"; });
    TimerHandle overwritten = time->singleShot(20ms, [&] { fired << "overwritten"; });
    overwritten = time->singleShot(30ms, [&] { fired << "replacement"; });
    time->singleShot(20ms, [&] { fired << "detached"; }).detach();
    TimerHandle moved = time->singleShot(20ms, [&] { fired << "moved"; });
    TimerHandle movedTo = std::move(moved);
    EXPECT_FALSE(moved.isActive());
    EXPECT_TRUE(movedTo.isActive());

    GetParam().pass(*time, 100ms);
    fired.sort();
    EXPECT_EQ(fired, (QStringList{"detached", "held", "moved", "replacement"}));
    EXPECT_FALSE(held.isActive());
}

// A timer may end its own handle from its callback.
TEST_P(TimerLifetime, ACallbackMayDropItsOwnHandle)
{
    auto time = GetParam().make();
    int ticks = 0;
    std::optional<TimerHandle> periodic;
    periodic = time->periodic(10ms, [&] {
        ++ticks;
        periodic.reset();
    });
    std::optional<TimerHandle> single;
    single = time->singleShot(10ms, [&] { single.reset(); });
    GetParam().pass(*time, 100ms);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(periodic.has_value());
    EXPECT_FALSE(single.has_value());
}

INSTANTIATE_TEST_SUITE_P(EachSource, TimerLifetime, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

// A sleeper holds its own timer: while it sleeps, its timer is live and the sleep ends on time.
TEST(TimerLifetime, SleepHoldsItsTimerUntilItWakes)
{
    test::FakeTimeSource time;
    bool woke = false;
    startDetached(
        [](test::FakeTimeSource& t, bool& w) -> QCoro::Task<> {
            co_await t.sleep(1s);
            w = true;
        }(time, woke),
        "sleep");
    EXPECT_EQ(time.pendingTimers(), 1);
    time.advance(999ms);
    EXPECT_FALSE(woke);
    time.advance(1ms);
    EXPECT_TRUE(woke);
    EXPECT_EQ(time.pendingTimers(), 0);
}

} // namespace

namespace {

// A lock whose owner dies while one holder runs and another waits: the holder's release touches
// nothing of the dead owner, and the waiter is never handed the lock.
TEST(AsyncMutexLifetime, OwnerDyingWithAHolderAndAWaiter)
{
    auto owner = std::make_unique<AsyncMutex>();
    OneShot<bool> release;
    bool holderDone = false;
    bool waiterRan = false;
    startDetached(
        [](AsyncMutex& m, OneShot<bool> r, bool& done) -> QCoro::Task<> {
            AsyncMutex::Guard guard = co_await m.lock();
            const bool answered = co_await r.wait();
            (void)answered;
            done = true;
        }(*owner, release, holderDone),
        "holder");
    startDetached(
        [](AsyncMutex& m, bool& ran) -> QCoro::Task<> {
            AsyncMutex::Guard guard = co_await m.lock();
            ran = true;
        }(*owner, waiterRan),
        "waiter");
    EXPECT_TRUE(owner->isLocked());
    owner.reset();
    release.answer(true);
    EXPECT_TRUE(test::waitUntil([&] { return holderDone; }));
    test::drainEvents();
    EXPECT_FALSE(waiterRan);
}

// Without its owner dying, the lock still goes to waiters in the order they asked.
TEST(AsyncMutexLifetime, WaitersGetTheLockInOrder)
{
    AsyncMutex mutex;
    QStringList order;
    auto holder = [](AsyncMutex& m, QStringList& out, QString name) -> QCoro::Task<> {
        AsyncMutex::Guard guard = co_await m.lock();
        out << name;
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    };
    for (const char* name : {"a", "b", "c"})
        startDetached(holder(mutex, order, QString::fromLatin1(name)), "holder");
    EXPECT_TRUE(test::waitUntil([&] { return order.size() == 3 && !mutex.isLocked(); }));
    EXPECT_EQ(order, (QStringList{"a", "b", "c"}));
}

} // namespace
