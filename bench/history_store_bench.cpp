// What storing one history entry costs beside a long history, in the process, without the network:
// the store opened over a history of N entries of 36 KB texts, then short entries added through the
// history as a paste adds them (the entry written out, the preferences file written and synced).
// Prints the open's time and the median add per history size; asserts nothing about time.
//
// history_store_bench [--entries 0,166,1000] [--adds N] [--disk]   (tmpfs, /dev/shm, unless --disk)

#include "core/clipboard/clipboard_history_notifier.h"
#include "core/security/security_context.h"
#include "core/store/app_settings_notifier.h"
#include "core/store/preferences_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

using namespace loomtide;

// Measures how long one history add takes beside histories of different lengths. For each size,
// run seeds a fresh temporary folder with a preferences file, opens the store on it, puts the
// settings and history notifiers on top and times the adds one after another, so a later add finds
// the earlier ones already made. Both forms of wait block the caller until a coroutine task has
// finished. The identity is created once and shared by all sizes, which keeps its cost out of the
// timings.
template <typename T>
T wait(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}
// For a task without a result, overload resolution prefers this plain function to the template.
void wait(QCoro::Task<>&& task)
{
    QCoro::waitFor(std::move(task));
}

// Stands in for the locale handling the store asks for. Each method is a coroutine that finishes
// at once, so nothing about languages enters the timings.
class NoLocale : public LocaleApplier {
public:
    QCoro::Task<> followDeviceLocale() override { co_return; }
    QCoro::Task<> setLocaleFromTag(const QString&) override { co_return; }
    QCoro::Task<> setLocale(std::optional<AppLocale>) override { co_return; }
};

// Takes a copy, so sorting leaves the caller's order alone. Of 21 values it returns index 10, the
// middle one; of an even count, the upper middle one; of none, 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A store as a running installation has it: identity, alias and schema in place, so opening
// writes nothing.
void seed(const QString& folder, int count, const StoredSecurityContext& identity)
{
    QString text;
    const QString line = QStringLiteral("The \"quick\" brown fox jumps over the lazy dog; 0123456789 \u00e9\u00e8 "
                                        "\u4e2d\u6587.\n");
    // Whole lines are added until the length is reached, then the excess is cut. The length counts
    // UTF-16 units, so the accented and Chinese characters make the text longer than 36 KiB in
    // UTF-8.
    while (text.size() < 36 * 1024)
        text += line;
    text.truncate(36 * 1024);
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        ClipboardEntry entry;
        entry.id = QStringLiteral("seed%1").arg(i);
        // The number in front makes each text different.
        entry.text = QStringLiteral("%1: ").arg(i) + text;
        entry.timestamp = QDateTime::fromSecsSinceEpoch(1800000000 - 60LL * i, Qt::UTC);
        entry.fingerprint = QStringLiteral("5eed");
        entry.alias = QStringLiteral("Seeded device");
        entry.pasted = false;
        // Each entry is stored as a string that itself holds JSON, not as a nested object. Quotes
        // and line breaks in the text are therefore escaped twice, once here and once by the dump
        // below.
        list.push_back(jsonText(entry.toJson()).toStdString());
    }
    Json object = Json::object();
    object["version"] = 3;
    object["key"] = identity.privateKey.toStdString();
    object["cert"] = identity.certificate.toStdString();
    object["fingerprint"] = identity.certificateHash.toStdString();
    object["alias"] = "bench";
    // The largest default size, 1000, fills this depth exactly before the first add.
    object["history_depth"] = 1000;
    // Moved, since the list can hold some 36 million characters.
    object["history"] = std::move(list);
    QDir().mkpath(folder);
    PreferencesFile::writeAtomically(folder + QStringLiteral("/preferences.json"),
                                     QByteArray::fromStdString(object.dump(2)));
}

void run(const QStringList& args)
{
    std::vector<int> sizes{0, 166, 1000};
    int adds = 21;
    // A list such as 0,50 replaces the default sizes. If the flag comes last, value() gives an
    // empty string, which splits into one empty piece and so yields a single run with 0 entries.
    if (const qsizetype at = args.indexOf(QStringLiteral("--entries")); at >= 0) {
        sizes.clear();
        for (const QString& n : args.value(at + 1).split(QLatin1Char(',')))
            sizes.push_back(n.toInt());
    }
    if (const qsizetype at = args.indexOf(QStringLiteral("--adds")); at >= 0) adds = args.value(at + 1).toInt();
    const bool disk = args.contains(QStringLiteral("--disk"));
    std::printf("data folder on %s; %d adds per size\n", disk ? "disk" : "tmpfs (/dev/shm)", adds);
    const StoredSecurityContext identity = createSecurityContext();
    std::printf("%8s %10s %10s %12s\n", "entries", "file MB", "open ms", "add ms");
    for (const int size : sizes) {
        // The X's are replaced to make a unique name. The folder is declared before the store, so
        // it is removed after the store is gone, at the end of each pass.
        QTemporaryDir dir(disk ? QDir::tempPath() + QStringLiteral("/history-store-XXXXXX")
                               : QStringLiteral("/dev/shm/history-store-XXXXXX"));
        seed(dir.path(), size, identity);
        NoLocale locale;
        PreferencesStore::OpenOptions options;
        options.folder = dir.path();
        options.computerName = [] { return QStringLiteral("bench"); };
        // The open figure includes building both notifiers, not just reading the file.
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<PreferencesStore> store = wait(PreferencesStore::open(locale, options));
        AppSettingsNotifier settings(*store);
        ClipboardHistoryNotifier history(*store, settings);
        const double openMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        std::vector<double> times;
        for (int i = 0; i < adds; ++i) {
            ClipboardEntry entry;
            entry.id = QStringLiteral("add%1").arg(i);
            entry.text = QStringLiteral("A short text from the store bench, number %1.").arg(i);
            entry.timestamp = QDateTime::currentDateTimeUtc();
            entry.fingerprint = QStringLiteral("peer");
            entry.alias = QStringLiteral("Peer");
            entry.pasted = false;
            // Restarted once the entry is complete, so that building it is not counted.
            timer.restart();
            wait(history.add(std::move(entry)));
            times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("%8d %10.1f %10.1f %12.2f  (min %.2f, max %.2f)\n", size,
                    static_cast<double>(QFileInfo(store->filePath()).size()) / 1e6, openMs, median(times),
                    *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Waiting on a task runs an event loop, which needs the application object to exist first.
    QCoreApplication app(argc, argv);
    try {
        run(QCoreApplication::arguments());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "history_store_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
