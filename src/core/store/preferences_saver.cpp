/*
 * Saves snapshots of the preferences on a worker thread, with at most one write running and one
 * batch waiting. save places its snapshot in the waiting batch and calls startNext, which hands
 * the batch to the pool if no write is running. When the write ends, a detached coroutine records
 * the result, answers the batch's callers and calls startNext again. The shared state has no lock:
 * the worker gets copies, and everything else must stay on one thread, whose event loop resumes
 * the coroutines.
 */
#include "core/store/preferences_saver.h"

#include "core/util/async.h"
#include "core/util/error.h"
#include "core/util/log.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <optional>
#include <utility>
#include <vector>

namespace loomtide {

namespace {
const Logger kSaverLog = Logger::get(QStringLiteral("Preferences"));

using WriteResult = std::optional<QString>; // the error, none on success

// Errors come back as values, so one result can be handed to each caller waiting on the batch.
WriteResult writeFile(PreferencesFile file, const PreferencesDocument& snapshot)
{
    try {
        file.save(snapshot);
        return std::nullopt;
    } catch (const Error& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}
} // namespace

struct PreferencesSaver::State {
    // Callers that share one write. If B and C are saved while A is being written, C's snapshot
    // replaces B's and both callers get the result of writing C. A snapshot must therefore hold
    // all settings, not just a change.
    struct Batch {
        PreferencesDocument snapshot;
        std::vector<OneShot<WriteResult>> waiters;
    };

    explicit State(PreferencesFile f, PreferencesDocument disk) : file(std::move(f)), onDisk(std::move(disk))
    {
        // One thread keeps the writes in order, so an older snapshot cannot land on top of a newer
        // one.
        pool.setMaxThreadCount(1);
        // The worker stays: a write every few seconds should not start a thread each time.
        pool.setExpiryTimeout(-1);
    }

    PreferencesFile file;
    // Moves forward only after a successful write; a failed one leaves it as it was.
    PreferencesDocument onDisk;
    QThreadPool pool;
    bool writing = false;
    std::optional<Batch> waiting;
    std::vector<OneShot<bool>> idleWaiters;
};

PreferencesSaver::PreferencesSaver(PreferencesFile file, PreferencesDocument onDisk)
    : m_state(std::make_shared<State>(std::move(file), std::move(onDisk)))
{}

PreferencesSaver::~PreferencesSaver()
{
    // Blocks until the running write is done, so the write below cannot overlap with it.
    m_state->pool.waitForDone();
    if (m_state->waiting) {
        State::Batch batch = std::move(*m_state->waiting);
        // The coroutine of the finished write may still hold the state; with this emptied, it
        // finds nothing more to start.
        m_state->waiting.reset();
        const WriteResult error = writeFile(m_state->file, batch.snapshot);
        if (error)
            kSaverLog.warning(QStringLiteral("Preferences: the last settings could not be saved: %1").arg(*error));
        for (const auto& waiter : batch.waiters)
            waiter.answer(error);
    }
}

bool PreferencesSaver::isBusy() const
{
    return m_state->writing || m_state->waiting.has_value();
}

// Returns at once when nothing is running or waiting; otherwise it resumes after the last batch,
// whether or not the writes succeeded.
QCoro::Task<> PreferencesSaver::whenIdle()
{
    if (!isBusy()) co_return;
    OneShot<bool> idle;
    m_state->idleWaiters.push_back(idle);
    const bool reached = co_await idle.wait();
    Q_UNUSED(reached);
}

const PreferencesDocument& PreferencesSaver::onDisk() const
{
    return m_state->onDisk;
}

PreferencesFile& PreferencesSaver::file()
{
    return m_state->file;
}

QCoro::Task<> PreferencesSaver::save(PreferencesDocument snapshot)
{
    // Keeps the state alive in the coroutine even if the saver is destroyed during the wait.
    const std::shared_ptr<State> state = m_state;
    OneShot<WriteResult> done;
    if (!state->waiting) state->waiting.emplace();
    state->waiting->snapshot = std::move(snapshot);
    state->waiting->waiters.push_back(done);
    startNext(state);
    const WriteResult error = co_await done.wait();
    if (error) throw Error(*error);
}

void PreferencesSaver::startNext(const std::shared_ptr<State>& state)
{
    // Does nothing while a write runs, so both save and the end of a write can call it freely.
    if (state->writing || !state->waiting) return;
    State::Batch batch = std::move(*state->waiting);
    state->waiting.reset();
    state->writing = true;
    // The snapshot is copied because the batch keeps its own, which becomes onDisk later.
    QFuture<WriteResult> written = QtConcurrent::run(
        &state->pool, [file = state->file, snapshot = batch.snapshot] { return writeFile(file, snapshot); });
    // The values are passed as parameters, not captured: parameters live in the coroutine's frame,
    // while captures would go away with the temporary lambda at the first suspension.
    startDetached(
        [](std::shared_ptr<State> state, State::Batch batch, QFuture<WriteResult> written) -> QCoro::Task<> {
            const WriteResult error = co_await written;
            // Cleared, and onDisk updated, before the answers go out, so a resumed caller sees
            // this write as finished.
            state->writing = false;
            if (!error) state->onDisk = std::move(batch.snapshot);
            for (const auto& waiter : batch.waiters)
                waiter.answer(error);
            startNext(state);
            // Checked after startNext, which may have begun another batch; idle waiters then wait
            // for that one too.
            if (!state->writing && !state->waiting) {
                // exchange empties the list first, so a waiter added during the loop goes into a
                // new list and does not disturb this one.
                for (const auto& idle : std::exchange(state->idleWaiters, {}))
                    idle.answer(true);
            }
        }(state, std::move(batch), std::move(written)),
        QStringLiteral("saving the preferences"), kSaverLog);
}

} // namespace loomtide
