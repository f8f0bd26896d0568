// The history tab's rebuild over a full history (1,000 entries, the largest depth) of four devices:
// - rebuild: deriving the chips, the filter and the rows again, as every history change, chip tap
//   and tab switch does;
// - info lines: reading every row's info line (direction, date and time), as a view that drew all
//   1,000 rows would;
// both in English and in German, and the first build after a language switch.
// Prints figures; asserts nothing about time.
//
// history_rebuild_bench [--rounds N]

#include "app/state_container.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/model/device_type.h"
#include "core/store/preferences_store.h"
#include "harness/recording_ui_services.h"
#include "i18n/locale_settings.h"
#include "i18n/locale_settings_applier.h"
#include "ui/pages/history/history_tab_model.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

using namespace loomtide;

// Times the history tab's model over a store filled with kEntries made-up entries. run fills a
// temporary preferences store, builds a StateContainer on it and attaches a HistoryTabModel; then,
// for each language, it emits the catalogue signal to make the model rebuild and reads the
// subtitles through the rows model. The store has to be filled before the model is built, and the
// objects handed over by pointer are declared first so that they outlive their users.
constexpr int kEntries = 1000;

// Blocks until the task is done while the event loop keeps running. T may be void, as for the
// store's setters, because returning a void expression is allowed.
template <typename T>
T wait(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

std::vector<ClipboardEntry> makeHistory()
{
    const QString devices[] = {QStringLiteral("aa11"), QStringLiteral("bb22"), QStringLiteral("cc33")};
    const QString aliases[] = {QStringLiteral("Work Laptop"), QStringLiteral("Phone"), QStringLiteral("Tablet")};
    std::vector<ClipboardEntry> entries;
    // A fixed newest time gives each run the same timestamps. Entries go back ten minutes at a
    // time, so number 999 lies 599,400 seconds earlier, just under seven days.
    const QDateTime newest = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    for (int i = 0; i < kEntries; ++i) {
        ClipboardEntry entry;
        entry.id = QStringLiteral("entry%1").arg(i);
        entry.text = QStringLiteral("Clipboard text number %1, a line or two long as copied text often is.").arg(i);
        entry.timestamp = newest.addSecs(-600LL * i);
        // Every fourth entry is this device's own.
        if (i % 4 != 3) {
            // The test above also keeps the index inside the three-element arrays: entry 6 gives
            // 2, the tablet, while entry 7 gives 3 and stays without a device.
            entry.fingerprint = devices[i % 4];
            entry.alias = aliases[i % 4];
        }
        // Set just for the entries left without a fingerprint, which are this device's own.
        entry.pasted = !entry.fingerprint;
        entries.push_back(std::move(entry));
    }
    return entries;
}

struct Figures {
    double best = 0;
    double median = 0;
};

// Runs the callable rounds times and sorts the durations. rounds must be at least 1, since front()
// needs an element; main sees to that. With an even count the median is the upper of the two
// middle values: index 10 of 20.
template <typename F>
Figures measure(int rounds, F&& run)
{
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

// Asks for each subtitle through data(), as a view does. The summed length makes use of every
// string; the callers here ignore it.
double readInfoLines(HistoryTabModel& model)
{
    HistoryRowsModel* rows = model.rows();
    qsizetype characters = 0;
    for (int i = 0; i < rows->rowCount(); ++i)
        characters += rows->data(rows->index(i), HistoryRowsModel::SubtitleRole).toString().size();
    return static_cast<double>(characters);
}

void print(const char* what, const Figures& f)
{
    std::printf("  %-34s best %8.2f ms   median %8.2f ms\n", what, f.best, f.median);
}

int run(int rounds)
{
    QTemporaryDir data;
    if (!data.isValid()) throw std::runtime_error("cannot make a temporary folder");
    LocaleSettingsApplier locale;
    PreferencesStore::OpenOptions options;
    options.folder = data.path();
    options.computerName = [] { return QStringLiteral("Bench"); };
    std::unique_ptr<PreferencesStore> store = wait(PreferencesStore::open(locale, options));
    // The depth is raised before the entries arrive, so that all 1,000 are within the stored
    // limit.
    wait(store->setHistoryDepth(kEntries));
    wait(store->setHistory(makeHistory()));
    QDir().mkpath(store->historyDirectory());

    RecordingUiServices ui;
    MemoryClipboardAccess clipboard;
    // The overrides hold plain pointers: store keeps ownership, and ui, clipboard and store are
    // destroyed after the container because they are declared before it.
    ContainerOverrides overrides;
    overrides.uiServices = &ui;
    overrides.persistence = store.get();
    overrides.clipboard = &clipboard;
    StateContainer container(std::move(overrides));

    // Covers both the model's constructor and attach().
    QElapsedTimer firstTimer;
    firstTimer.start();
    HistoryTabModel model(ui, container.history(), container.favorites(), *store, DeviceType::linux, {});
    model.attach();
    const double first = static_cast<double>(firstTimer.nsecsElapsed()) / 1e6;
    std::printf("History rebuild, %d rows (%d visible), %d rounds\n", model.rows()->rowCount(), model.visibleCount(),
                rounds);
    std::printf("  %-34s %8.2f ms\n", "first build", first);

    for (const AppLocale language : {AppLocale::en, AppLocale::de}) {
        // Timed once per language rather than through measure, because setting the same language
        // again would be no switch.
        QElapsedTimer switchTimer;
        switchTimer.start();
        wait(LocaleSettings::instance().setLocale(language));
        readInfoLines(model);
        const double switched = static_cast<double>(switchTimer.nsecsElapsed()) / 1e6;
        std::printf(" %s\n", language == AppLocale::en ? "English" : "German");
        std::printf("  %-34s %8.2f ms\n", "language switch, all info lines", switched);
        // The model rebuilds on the catalogue's change signal, as after a language switch.
        print("rebuild", measure(rounds, [&] { emit LocaleSettings::instance().catalogChanged(); }));
        // Reads without a rebuild in between, so this figure and the rebuild alone can be set
        // against the combined one below.
        print("all 1000 info lines read", measure(rounds, [&] { readInfoLines(model); }));
        print("rebuild and all info lines read", measure(rounds, [&] {
                  emit LocaleSettings::instance().catalogChanged();
                  readInfoLines(model);
              }));
    }
    wait(LocaleSettings::instance().setLocale(AppLocale::en));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to happen before QGuiApplication is constructed, which picks its platform plugin then. A
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int rounds = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size()) {
            // Text that is not a number converts to 0 and is raised to 1. The increment steps over
            // the value, so it is not read as an option.
            rounds = std::max(1, args.at(++i).toInt());
        } else {
            // A --rounds with no value after it ends up here too.
            std::fprintf(stderr, "usage: history_rebuild_bench [--rounds N]\n");
            return 2;
        }
    }
    try {
        return run(rounds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "history_rebuild_bench: %s\n", e.what());
        return 1;
    }
}
