/*
 * Runs the exit as one coroutine whose steps are optional callbacks. The two waits share a
 * pattern: a detached job and a timer both hold the same one-shot answer, and whichever comes
 * first lets the sequence go on. Failures in a step are caught and mostly logged, so a broken step
 * does not keep the later ones from running.
 */
#include "desktop/exit_sequence.h"

#include "core/util/async.h"
#include "core/util/log.h"

namespace loomtide {

namespace {
const Logger& exitLog()
{
    static const Logger logger(QStringLiteral("TrayHelper"));
    return logger;
}
} // namespace

ExitSequence::ExitSequence(Steps steps, TimeSource& time) : m_steps(std::move(steps)), m_time(time)
{}

QCoro::Task<> ExitSequence::exitApp(bool alreadyHidden)
{
    if (m_started) co_return;
    // Set before the first co_await, so a second call made while this one is suspended returns at
    // once.
    m_started = true;

    if (!alreadyHidden) {
        try {
            if (m_steps.hideWindow) m_steps.hideWindow();
        } catch (const std::exception& e) {
            exitLog().warning(QStringLiteral("Failed to hide window while exiting"), errorText(e));
        }
    }

    // Both clean-up jobs start together; whichever is slow is left behind after the limit.
    OneShot<bool> cleanupDone;
    bool trayRemoved = false;
    try {
        if (m_steps.removeTray) m_steps.removeTray();
        trayRemoved = true;
    } catch (const std::exception&) {
        trayRemoved = false;
    }
    if (m_steps.sendExitAnnouncement) {
        // The job gets its function and answer as parameters, which are copied into the coroutine
        // frame; lambda captures would die with the temporary lambda at the first suspension.
        startDetached(
            [](std::function<QCoro::Task<>()> send, OneShot<bool> done) -> QCoro::Task<> {
                bool ok = true;
                try {
                    co_await send();
                } catch (const std::exception&) {
                    ok = false;
                }
                done.answer(ok);
            }(m_steps.sendExitAnnouncement, cleanupDone),
            QStringLiteral("Exit announcement"), exitLog());
    } else {
        // With nothing to send, the answer is given at once and the wait below does not use up the
        // limit.
        cleanupDone.answer(true);
    }
    // An announcement that needs 600 ms is answered false here at 400 ms; the exit goes on while
    // the send keeps running detached.
    TimerHandle limit = m_time.singleShot(kCleanupLimit, [cleanupDone] { cleanupDone.answer(false); });
    const bool announced = co_await cleanupDone.wait();
    limit.cancel();
    if (!announced || !trayRemoved) exitLog().warning(QStringLiteral("Exit cleanup did not complete"));

    // Asked only after the clean-up, so writes queued during that wait are counted too. Without
    // pending writes this stage costs no time.
    if (m_steps.writesPending && m_steps.waitForWrites && m_steps.writesPending()) {
        OneShot<bool> written;
        startDetached(
            [](std::function<QCoro::Task<>()> wait, OneShot<bool> done) -> QCoro::Task<> {
                bool ok = true;
                try {
                    co_await wait();
                } catch (const std::exception&) {
                    ok = false;
                }
                done.answer(ok);
            }(m_steps.waitForWrites, written),
            QStringLiteral("Exit writes"), exitLog());
        TimerHandle writesLimit = m_time.singleShot(kWritesLimit, [written] { written.answer(false); });
        const bool settled = co_await written.wait();
        writesLimit.cancel();
        if (!settled) exitLog().warning(QStringLiteral("Pending writes did not finish before the exit"));
    }

    // Set before the call, so code that runs while the window is being destroyed already sees
    // isEnding() as true.
    m_ending = true;
    try {
        if (m_steps.destroyWindow) m_steps.destroyWindow();
    } catch (const std::exception& e) {
        exitLog().warning(QStringLiteral("Failed to destroy window while exiting"), errorText(e));
        // With the window not destroyed, nothing else here would end the process.
        std::exit(0);
    }
}

} // namespace loomtide
