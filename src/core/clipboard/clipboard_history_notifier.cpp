/*
 * Keeps the history list in memory, its stored copy and the files its entries name in step. An
 * operation takes the lock, works out the new list from the current state, has the store persist
 * it and then hands it to replace(), which publishes it and deletes files. The store is first told
 * only what changed, by position and with the list's old length; when it answers false, the whole
 * new list is written instead. A failure while persisting leaves before replace(), so the state
 * and the files stay as they were.
 */
#include "core/clipboard/clipboard_history_notifier.h"

#include "core/clipboard/history_file_path.h"

#include <QFile>
#include <QSet>
#include <algorithm>

namespace loomtide {

namespace {
Logger historyLogger()
{
    return Logger::get(QStringLiteral("ClipboardHistory"));
}
} // namespace

QStringList historyEntryFileNames(const ClipboardEntry& entry)
{
    QStringList names;
    if (entry.textFile) names << *entry.textFile;
    if (entry.htmlFile) names << *entry.htmlFile;
    if (entry.imageFile) names << *entry.imageFile;
    names << entry.files;
    return names;
}

// The saved history is the starting state, at revision 0; the first change to take effect gets
// revision 1.
ClipboardHistoryNotifier::ClipboardHistoryNotifier(PreferencesStore& preferences, AppSettingsNotifier& settings,
                                                   QObject* parent)
    : StateNotifier<std::vector<ClipboardEntry>>(preferences.getHistory(), parent), m_preferences(preferences),
      m_settings(settings)
{}

void ClipboardHistoryNotifier::replace(std::vector<ClipboardEntry> kept, QStringList filesToDelete,
                                       HistoryChange change)
{
    // The record is set before setState because watchers read lastChange() while the change is
    // being announced. When setState returns false the previous record comes back, so the revision
    // does not advance and watchers see no gap.
    change.revision = m_lastChange.revision + 1;
    const HistoryChange previous = std::exchange(m_lastChange, change);
    if (!setState(std::move(kept))) m_lastChange = previous;
    if (filesToDelete.isEmpty()) return;

    // A file still named by a kept entry stays, whatever the dropped one said.
    QSet<QString> stillUsed;
    for (const auto& entry : state())
        for (const QString& name : historyEntryFileNames(entry))
            stillUsed.insert(name);
    const QString folder = m_preferences.historyDirectory();
    for (const QString& name : filesToDelete) {
        if (stillUsed.contains(name)) continue;
        const auto path = historyFilePath(folder, name);
        if (!path) {
            historyLogger().warning(QStringLiteral("Not deleting a file outside the history folder: ") + name);
            continue;
        }
        // Files only: a session's folder stays; a file that cannot be deleted is skipped.
        QFile::remove(*path);
    }
}

// Each operation holds the lock for its whole run; the guard lets go on failure too.

QCoro::Task<> ClipboardHistoryNotifier::waitForQueued()
{
    // The lock is handed on in order: holding it means every earlier operation is done.
    auto guard = co_await m_lock.lock();
}

QCoro::Task<> ClipboardHistoryNotifier::add(ClipboardEntry entry)
{
    auto guard = co_await m_lock.lock();
    // The lower bound also keeps depth - 1 positive before it is cast to an unsigned size.
    const int depth = std::clamp(m_settings.state().historyDepth, kMinDepth, kMaxDepth);
    const std::vector<ClipboardEntry>& current = state();
    // One place is left for the new entry. With depth 10 and 10 entries, 9 are kept and 1 is
    // dropped; if the depth was lowered while 50 were held, 9 are kept and 41 dropped.
    const std::size_t keep = std::min(current.size(), static_cast<std::size_t>(depth - 1));
    std::vector<ClipboardEntry> kept;
    kept.reserve(keep + 1);
    kept.push_back(entry);
    kept.insert(kept.end(), current.begin(), current.begin() + static_cast<std::ptrdiff_t>(keep));
    QStringList dropped;
    for (std::size_t i = keep; i < current.size(); ++i)
        dropped << historyEntryFileNames(current[i]);
    // Counted before replace(), because current refers to the state that replace() changes.
    const std::size_t droppedCount = current.size() - keep;
    const bool stored = co_await m_preferences.addHistoryEntry(std::move(entry), current.size(), keep);
    if (!stored) co_await m_preferences.setHistory(kept);
    // The revision 0 is only a placeholder; replace() fills in the next number.
    replace(std::move(kept), std::move(dropped), HistoryChange{0, true, droppedCount});
}

QCoro::Task<> ClipboardHistoryNotifier::clear()
{
    auto guard = co_await m_lock.lock();
    QStringList names;
    for (const auto& entry : state())
        names << historyEntryFileNames(entry);
    // Named first: g++ 12 mishandles temporaries inside a co_await expression.
    std::vector<ClipboardEntry> none;
    co_await m_preferences.setHistory(none);
    replace(std::move(none), std::move(names));
}

// The test runs once the lock is held, so it sees the list as earlier operations left it.
QCoro::Task<> ClipboardHistoryNotifier::removeWhere(std::function<bool(const ClipboardEntry&)> test)
{
    auto guard = co_await m_lock.lock();
    const std::vector<ClipboardEntry>& current = state();
    std::vector<ClipboardEntry> kept;
    std::vector<std::size_t> removed;
    QStringList names;
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (test(current[i])) {
            names << historyEntryFileNames(current[i]);
            // Positions refer to the list before the removal, in rising order: if the second and
            // fourth of four entries match, removed is {1, 3}.
            removed.push_back(i);
        } else {
            kept.push_back(current[i]);
        }
    }
    const bool stored = co_await m_preferences.removeHistoryEntries(current.size(), std::move(removed));
    if (!stored) co_await m_preferences.setHistory(kept);
    replace(std::move(kept), std::move(names));
}

QCoro::Task<> ClipboardHistoryNotifier::remove(QString id)
{
    auto guard = co_await m_lock.lock();
    const auto& current = state();
    // Searched under the lock, since an operation queued earlier may have moved or removed the
    // entry.
    auto found = std::find_if(current.begin(), current.end(), [&](const auto& e) { return e.id == id; });
    if (found == current.end()) co_return;
    QStringList names = historyEntryFileNames(*found);
    const auto position = static_cast<std::size_t>(found - current.begin());
    std::vector<ClipboardEntry> kept;
    // Cannot wrap below zero: an entry was found, so the list has at least one.
    kept.reserve(current.size() - 1);
    for (auto it = current.begin(); it != current.end(); ++it)
        if (it != found) kept.push_back(*it);
    std::vector<std::size_t> positions{position};
    const bool stored = co_await m_preferences.removeHistoryEntries(current.size(), std::move(positions));
    if (!stored) co_await m_preferences.setHistory(kept);
    replace(std::move(kept), std::move(names));
}

QCoro::Task<> ClipboardHistoryNotifier::forgetFile(QString id, QString fileName)
{
    auto guard = co_await m_lock.lock();
    // A copy, so names can be cleared in place without touching the state before the store has the
    // change.
    std::vector<ClipboardEntry> kept = state();
    // The entry keeps its id and place: only its stored text is written anew.
    std::vector<std::pair<std::size_t, ClipboardEntry>> changes;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        ClipboardEntry& entry = kept[i];
        if (entry.id != id) continue;
        bool changed = false;
        // Only these three names are cleared; entry.files is left as it is.
        for (std::optional<QString>* name : {&entry.textFile, &entry.htmlFile, &entry.imageFile}) {
            if (*name == fileName) {
                name->reset();
                changed = true;
            }
        }
        // Copied after the names are cleared, and once per entry even when several of them
        // matched.
        if (changed) changes.emplace_back(i, entry);
    }
    if (changes.empty()) co_return;
    const bool stored = co_await m_preferences.changeHistoryEntries(kept.size(), std::move(changes));
    if (!stored) co_await m_preferences.setHistory(kept);
    // With no files to delete, replace() returns right after publishing the list, so the file
    // stays on disk.
    replace(std::move(kept), {});
}

} // namespace loomtide
