#pragma once

#include "core/model/clipboard_entry.h"
#include "core/store/app_settings_notifier.h"
#include "core/store/preferences_store.h"
#include "core/util/async.h"
#include "core/util/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <vector>

namespace loomtide {

// The files an entry owns, relative to the history folder: textFile, htmlFile, imageFile (each when
// present), then files in their order.
QStringList historyEntryFileNames(const ClipboardEntry& entry);

// What the last change of the history did, for watchers that follow it step by step.
struct HistoryChange {
    // Counts the changes of the state; a watcher that saw the one before can follow this one.
    quint64 revision = 0;
    // One entry put first, with `dropped` entries leaving the end; otherwise anything may have changed.
    bool added = false;
    std::size_t dropped = 0;
};

// The clipboard history, newest first. Every change persists the list before it becomes the state,
// and only then are the files of the entries that left it deleted. The store is told what changed,
// so only a new or changed entry is written out.
class ClipboardHistoryNotifier : public StateNotifier<std::vector<ClipboardEntry>> {
public:
    // Bounds of the history depth setting, applied whenever an entry is added.
    static constexpr int kMinDepth = 10;
    static constexpr int kMaxDepth = 1000;

    ClipboardHistoryNotifier(PreferencesStore& preferences, AppSettingsNotifier& settings, QObject* parent = nullptr);

    // Puts the entry first; entries beyond the depth leave the list and their files are deleted.
    QCoro::Task<> add(ClipboardEntry entry);
    QCoro::Task<> clear();
    QCoro::Task<> removeWhere(std::function<bool(const ClipboardEntry&)> test);
    // Nothing happens when no entry has the id.
    QCoro::Task<> remove(QString id);
    // That entry stops naming the file (one whose write failed); the file itself is left alone.
    QCoro::Task<> forgetFile(QString id, QString fileName);

    // The change that made the current state (read while `changed` is emitted).
    const HistoryChange& lastChange() const { return m_lastChange; }

    // True while an operation runs or waits for its turn.
    bool isBusy() const { return m_lock.isLocked(); }
    // Completes once every operation queued before it has ended.
    QCoro::Task<> waitForQueued();

    // Runs the operation after every operation queued before it; a failing one never blocks the next.
    template <typename Fn>
    auto runSerialized(Fn operation) -> decltype(operation())
    {
        return m_lock.run(std::move(operation));
    }

private:
    // Makes the list the state (persisted before), then deletes the files that no kept entry names.
    void replace(std::vector<ClipboardEntry> kept, QStringList filesToDelete, HistoryChange change = {});

    PreferencesStore& m_preferences;
    AppSettingsNotifier& m_settings;
    AsyncMutex m_lock;
    HistoryChange m_lastChange;
};

} // namespace loomtide
