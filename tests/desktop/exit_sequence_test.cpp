/*
 * Checks the order and the time limits of the steps that run when the application exits: hide,
 * remove the tray, announce, wait for pending writes, destroy. Recorder supplies the steps as
 * callbacks that note their names, and its gates can hold the two asynchronous ones open. A fake
 * clock is moved by exact amounts, so the limits are met without waiting in real time. The last
 * test checks that a Quit event is routed into the same sequence.
 */
#include "core/util/async.h"
#include "desktop/exit_sequence.h"
#include "desktop/quit_through_exit.h"
#include "fake_time_source.h"
#include "log_capture.h"
#include "run_task.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

struct Recorder {
    QStringList steps;
    OneShot<bool> announcementGate;
    bool gateAnnouncement = false;

    // The callbacks keep this, so the recorder must stay in place and outlive the ExitSequence.
    // The tests declare it first, so it is destroyed later.
    ExitSequence::Steps make()
    {
        return {[this] { steps << "hide"; },
                [this] { steps << "removeTray"; },
                [this]() -> QCoro::Task<> {
                    steps << "announce";
                    // The step notes one name before its gate and one after it, so a step left
                    // behind shows the first without the second.
                    if (gateAnnouncement) co_await announcementGate.wait();
                    steps << "announced";
                },
                [this] { steps << "destroy"; },
                [this] { return writesPending; },
                [this]() -> QCoro::Task<> {
                    steps << "wait writes";
                    if (gateWrites) co_await writesGate.wait();
                    steps << "written";
                }};
    }

    bool writesPending = false;
    bool gateWrites = false;
    OneShot<bool> writesGate;
};

} // namespace

TEST(ExitSequence, RunsStepsInOrderOnce)
{
    test::FakeTimeSource time;
    Recorder recorder;
    ExitSequence exit(recorder.make(), time);
    test::LogCapture capture(LogLevel::Warning);
    test::runTask(exit.exitApp());
    EXPECT_EQ(recorder.steps, QStringList({"hide", "removeTray", "announce", "announced", "destroy"}));
    EXPECT_TRUE(capture.records().empty());
    // A later call completes too, but runs no step again.
    test::runTask(exit.exitApp());
    EXPECT_EQ(recorder.steps.size(), 5);
}

TEST(ExitSequence, SlowAnnouncementIsLeftBehindAfter400ms)
{
    test::FakeTimeSource time;
    Recorder recorder;
    recorder.gateAnnouncement = true;
    ExitSequence exit(recorder.make(), time);
    test::LogCapture capture(LogLevel::Warning);
    bool finished = false;
    // The coroutine takes its references as parameters, not as captures: the closure is a
    // temporary that is gone after this statement, while the coroutine is still suspended.
    startDetached(
        [](ExitSequence& e, bool& f) -> QCoro::Task<> {
            // With true the hide step is left out, as the expected list below shows.
            co_await e.exitApp(true);
            f = true;
        }(exit, finished),
        "exit");
    test::drainEvents();
    EXPECT_EQ(recorder.steps, QStringList({"removeTray", "announce"}));
    // One millisecond short of the limit; the next advance reaches 400.
    time.advance(Millis(399));
    test::drainEvents();
    EXPECT_FALSE(finished);
    time.advance(Millis(1));
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    EXPECT_EQ(recorder.steps.last(), "destroy");
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].message, "Exit cleanup did not complete");
    // Opening the gate lets the step left behind finish while the recorder it writes to still
    // exists.
    recorder.announcementGate.answer(true);
    test::drainEvents();
}

TEST(ExitSequence, QueuedWritesAreWaitedForAfterTheCleanupAndBeforeTheWindowGoes)
{
    struct Case {
        bool pending;
        QStringList steps;
    } cases[] = {
        {true, {"hide", "removeTray", "announce", "announced", "wait writes", "written", "destroy"}},
        {false, {"hide", "removeTray", "announce", "announced", "destroy"}},
    };
    for (const Case& c : cases) {
        test::FakeTimeSource time;
        Recorder recorder;
        recorder.writesPending = c.pending;
        ExitSequence exit(recorder.make(), time);
        test::LogCapture capture(LogLevel::Warning);
        test::runTask(exit.exitApp());
        // The full list is compared, so the wait must stand exactly between announced and destroy,
        // and must be absent when no write is pending.
        EXPECT_EQ(recorder.steps, c.steps);
        EXPECT_TRUE(capture.records().empty());
    }
}

TEST(ExitSequence, WritesThatHangAreLeftBehindAfterFiveSecondsOfTheirOwn)
{
    test::FakeTimeSource time;
    Recorder recorder;
    recorder.gateAnnouncement = true;
    recorder.writesPending = true;
    recorder.gateWrites = true;
    ExitSequence exit(recorder.make(), time);
    test::LogCapture capture(LogLevel::Warning);
    bool finished = false;
    startDetached(
        [](ExitSequence& e, bool& f) -> QCoro::Task<> {
            co_await e.exitApp();
            f = true;
        }(exit, finished),
        "exit");
    test::drainEvents();
    // The announcement keeps its own 400 ms; the writes' wait starts after it.
    time.advance(Millis(400));
    // The wait for the writes must have begun before the clock moves again, or the 4999 ms would
    // not be measured from its start.
    ASSERT_TRUE(test::waitUntil([&] { return recorder.steps.contains("wait writes"); }));
    // Waiting for writes does not count as ending yet. The next test relies on this state: it
    // sends its second Quit only once isEnding() is true.
    EXPECT_FALSE(exit.isEnding());
    time.advance(Millis(4999));
    test::drainEvents();
    EXPECT_FALSE(finished);
    EXPECT_FALSE(recorder.steps.contains("destroy"));
    time.advance(Millis(1));
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    EXPECT_EQ(recorder.steps.last(), "destroy");
    EXPECT_TRUE(exit.isEnding());
    ASSERT_EQ(capture.records().size(), 2u);
    EXPECT_EQ(capture.records()[0].message, "Exit cleanup did not complete");
    EXPECT_EQ(capture.records()[1].message, "Pending writes did not finish before the exit");
    recorder.announcementGate.answer(true);
    recorder.writesGate.answer(true);
    test::drainEvents();
}

// A Quit event (the session manager's at logout) runs the exit sequence instead of ending the
// loop at once; the sequence's own quit, once it ends the process, passes.
TEST(ExitSequence, TheSessionManagersQuitGoesThroughTheExit)
{
    struct Probe : QObject {
        int quits = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() != QEvent::Quit) return false;
            ++quits;
            // Swallows the event, so the Quit does not reach the application object of the test
            // process.
            return true;
        }
    } probe;
    test::FakeTimeSource time;
    Recorder recorder;
    recorder.writesPending = true;
    ExitSequence exit(recorder.make(), time);
    QuitThroughExit router([&exit] { return &exit; });
    // The one installed last sees the event first: the probe stands for the application's quit.
    qApp->installEventFilter(&probe);
    qApp->installEventFilter(&router);

    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    // sendEvent() delivers at once, so a count of 0 shows that the router held the event back.
    EXPECT_EQ(probe.quits, 0);
    ASSERT_TRUE(test::waitUntil([&] { return exit.isEnding(); }));
    EXPECT_EQ(recorder.steps,
              QStringList({"hide", "removeTray", "announce", "announced", "wait writes", "written", "destroy"}));
    // The exit is ending by now, so the router lets this Quit through to the probe.
    QEvent last(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &last);
    EXPECT_EQ(probe.quits, 1);
    // Both filters are locals, while qApp lives on for other tests.
    qApp->removeEventFilter(&router);
    qApp->removeEventFilter(&probe);
}
