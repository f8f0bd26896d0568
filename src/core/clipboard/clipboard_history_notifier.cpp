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

ClipboardHistoryNotifier::ClipboardHistoryNotifier(PreferencesStore& preferences, AppSettingsNotifier& settings,
                                                   QObject* parent)
    : StateNotifier<std::vector<ClipboardEntry>>(preferences.getHistory(), parent), m_preferences(preferences),
      m_settings(settings)
{}

QCoro::Task<> ClipboardHistoryNotifier::replace(std::vector<ClipboardEntry> kept, QStringList filesToDelete)
{
    co_await m_preferences.setHistory(kept);
    setState(kept);

    // A file still named by a kept entry stays, whatever the dropped one said.
    QSet<QString> stillUsed;
    for (const auto& entry : kept)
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
    const int depth = std::clamp(m_settings.state().historyDepth, kMinDepth, kMaxDepth);
    std::vector<ClipboardEntry> kept;
    kept.push_back(std::move(entry));
    QStringList dropped;
    for (const auto& old : state()) {
        if (static_cast<int>(kept.size()) < depth)
            kept.push_back(old);
        else
            dropped << historyEntryFileNames(old);
    }
    co_await replace(std::move(kept), std::move(dropped));
}

QCoro::Task<> ClipboardHistoryNotifier::clear()
{
    auto guard = co_await m_lock.lock();
    QStringList names;
    for (const auto& entry : state())
        names << historyEntryFileNames(entry);
    std::vector<ClipboardEntry> none;
    co_await replace(std::move(none), std::move(names));
}

QCoro::Task<> ClipboardHistoryNotifier::removeWhere(std::function<bool(const ClipboardEntry&)> test)
{
    auto guard = co_await m_lock.lock();
    std::vector<ClipboardEntry> kept;
    QStringList names;
    for (const auto& entry : state()) {
        if (test(entry))
            names << historyEntryFileNames(entry);
        else
            kept.push_back(entry);
    }
    co_await replace(std::move(kept), std::move(names));
}

QCoro::Task<> ClipboardHistoryNotifier::remove(QString id)
{
    auto guard = co_await m_lock.lock();
    const auto& current = state();
    auto found = std::find_if(current.begin(), current.end(), [&](const auto& e) { return e.id == id; });
    if (found == current.end()) co_return;
    QStringList names = historyEntryFileNames(*found);
    std::vector<ClipboardEntry> kept;
    for (auto it = current.begin(); it != current.end(); ++it)
        if (it != found) kept.push_back(*it);
    co_await replace(std::move(kept), std::move(names));
}

QCoro::Task<> ClipboardHistoryNotifier::forgetFile(QString id, QString fileName)
{
    auto guard = co_await m_lock.lock();
    std::vector<ClipboardEntry> kept = state();
    bool changed = false;
    for (auto& entry : kept) {
        if (entry.id != id) continue;
        for (std::optional<QString>* name : {&entry.textFile, &entry.htmlFile, &entry.imageFile}) {
            if (*name == fileName) {
                name->reset();
                changed = true;
            }
        }
    }
    if (changed) co_await replace(std::move(kept), {});
}

} // namespace loomtide
