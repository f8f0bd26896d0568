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

// The clipboard history, newest first. Every change persists the list before it becomes the state,
// and only then are the files of the entries that left it deleted.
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
    // Persists the list, makes it the state, then deletes the files that no kept entry names.
    QCoro::Task<> replace(std::vector<ClipboardEntry> kept, QStringList filesToDelete);

    PreferencesStore& m_preferences;
    AppSettingsNotifier& m_settings;
    AsyncMutex m_lock;
};

} // namespace loomtide
