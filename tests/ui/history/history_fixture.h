/*
 * Runs the history tab's model against a real state container and preferences store in a temporary
 * folder, with sharing, time, clipboard and interface calls replaced by test doubles. SetUp opens
 * the store, builds the container on it and then attaches a model. Tests add entries through the
 * container's history and read rows, chips and recorded calls back through the helpers.
 * Asynchronous steps go through runTask, so their effects are in place when a helper returns.
 */
#pragma once

#include "app/state_container.h"
#include "core/clipboard/clipboard_entry_copier.h"
#include "core/clipboard/clipboard_history_notifier.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/model/device_type.h"
#include "core/store/preferences_store.h"
#include "core/util/error.h"
#include "core/util/share_service.h"
#include "harness/recording_ui_services.h"
#include "i18n/locale_settings.h"
#include "i18n/locale_settings_applier.h"
#include "network/pairing/favorites_notifier.h"
#include "ui/pages/history/history_tab_model.h"

#include "../../network/http/http_test_fixture.h"
#include "fake_time_source.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace loomtide::test {

// Sharing at the edge: records each request and answers as told, or fails, or waits for release().
class FakeShareService : public ShareService {
public:
    // A request is checked first and recorded next, so the list also holds requests that then fail
    // or are still waiting.
    QCoro::Task<ShareStatus> share(ShareRequest request) override
    {
        checkShareRequest(request);
        requests.push_back(request);
        if (failWith) throw Error(*failWith);
        if (hold) {
            // Each held request gets a fresh gate. The copy in m_gate shares its answer with the
            // local one, which is how release() wakes this coroutine. A second held request
            // replaces m_gate, so release() then reaches only the newer one.
            OneShot<bool> gate;
            m_gate = gate;
            co_await gate.wait();
        }
        // Read after the wait, so a test can still change the status while a request is held.
        co_return status;
    }
    // Call this once a held share has started. An earlier call answers a gate that no later
    // request waits on.
    void release() { m_gate.answer(true); }

    std::vector<ShareRequest> requests;
    ShareStatus status = ShareStatus::success;
    std::optional<QString> failWith;
    bool hold = false;

private:
    OneShot<bool> m_gate;
};

// The history tab's model over a real container (store and history folder in a temporary folder),
// recording interface and fake sharing.
class HistoryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        PreferencesStore::OpenOptions options;
        options.folder = data.path();
        options.createContext = [] { return identityA(); };
        options.computerName = [] { return QStringLiteral("Desk"); };
        store = runTask(PreferencesStore::open(locale, options));
        ContainerOverrides overrides;
        // The overrides take plain pointers to fixture members, so those members must outlive the
        // container.
        overrides.uiServices = &ui;
        overrides.time = &time;
        overrides.persistence = store.get();
        overrides.clipboard = &clipboard;
        container = std::make_unique<StateContainer>(std::move(overrides));
        // The folder must exist before image() writes into it, because opening a QFile creates no
        // folders.
        QDir().mkpath(store->historyDirectory());
        makeModel();
    }

    void TearDown() override
    {
        // The interface language is process-wide: the next test starts in English again.
        runTask(LocaleSettings::instance().setLocale(AppLocale::en));
    }

    // Can be called again to replace the model after changing a setting such as apple, which is
    // read here and not later. The container, the store and the reported list carry over.
    void makeModel()
    {
        HistoryTabModel::Services services;
        // The lambda captures the pointer by value, so it does not refer to this function's local
        // variable after the return. It stays usable as long as the container lives.
        ClipboardEntryCopier* copier = &container->entryCopier();
        services.copyEntry = [copier](ClipboardEntry entry, ScreenRef context, QString text) {
            return copier->copyEntryToClipboard(std::move(entry), context, std::move(text));
        };
        services.share = &share;
        services.apple = apple;
        model = std::make_unique<HistoryTabModel>(ui, history(), container->favorites(), *store, DeviceType::linux,
                                                  std::move(services));
        // Connected before attach(), so a mode change signalled while attaching is recorded too.
        QObject::connect(model.get(), &HistoryTabModel::selectionModeChanged,
                         [this](bool on) { reported.push_back(on); });
        model->attach();
    }

    ClipboardHistoryNotifier& history() { return container->history(); }

    // Adds entries oldest first, so the last one given is the newest.
    void add(std::vector<ClipboardEntry> entries)
    {
        // Each add finishes before the next starts, which keeps the given order.
        for (auto& entry : entries)
            runTask(history().add(std::move(entry)));
    }
    static ClipboardEntry text(const char* id, const char* body, std::optional<QString> fingerprint = {},
                               std::optional<QString> alias = {})
    {
        ClipboardEntry entry;
        entry.id = QString::fromLatin1(id);
        entry.text = QString::fromUtf8(body);
        // All entries share one fixed time, so tests tell them apart by id.
        entry.timestamp = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
        entry.fingerprint = std::move(fingerprint);
        entry.alias = std::move(alias);
        // An entry without a fingerprint has no remote sender and counts as pasted on this device.
        entry.pasted = !entry.fingerprint;
        return entry;
    }
    ClipboardEntry image(const char* id, const char* fileName, std::optional<QString> fingerprint = {})
    {
        ClipboardEntry entry = text(id, "", std::move(fingerprint));
        // text() has set an empty string, which is still a present text; the reset makes the entry
        // image-only.
        entry.text.reset();
        entry.imageFile = QString::fromLatin1(fileName);
        QFile file(store->historyDirectory() + QLatin1Char('/') + QString::fromLatin1(fileName));
        if (file.open(QIODevice::WriteOnly)) file.write("png");
        return entry;
    }
    // The id is derived from the fingerprint, so using the same fingerprint again gives the same
    // id.
    void favourite(const char* fingerprint, const char* alias, std::optional<QString> edited = {})
    {
        FavoriteDevice device;
        device.id = QString::fromLatin1(fingerprint) + QStringLiteral("-id");
        device.fingerprint = QString::fromLatin1(fingerprint);
        device.alias = QString::fromLatin1(alias);
        device.editedAlias = std::move(edited);
        device.deviceType = DeviceType::android;
        runTask(container->favorites().dispatch(UpsertFavoriteAction{device}));
    }

    QStringList ids() const
    {
        QStringList out;
        for (const auto& row : model->rows()->rows())
            out << row.id;
        return out;
    }
    // A device's name as chips and info lines show it: set apart from the text around it.
    static QString isolated(const QString& name) { return QChar(0x2068) + name + QChar(0x2069); }
    QStringList chipLabels() const
    {
        QStringList out;
        for (const QVariant& chip : model->chips())
            out << chip.toMap().value(QStringLiteral("label")).toString();
        return out;
    }
    QStringList texts(const char* call) const
    {
        QStringList out;
        // value(0) yields an empty string for a call recorded without arguments, instead of
        // reading past the end.
        for (const auto& c : ui.callsNamed(QString::fromLatin1(call)))
            out << c.args.value(0);
        return out;
    }
    // Gives -1 when the entry is not among the rows shown.
    int row(const char* id) const { return static_cast<int>(ids().indexOf(QString::fromLatin1(id))); }

    // Members are destroyed from the bottom up, so the order of declaration matters: the model
    // goes before the container, the container before the store, and the temporary folder last.
    QTemporaryDir data;
    LocaleSettingsApplier locale;
    RecordingUiServices ui;
    FakeTimeSource time;
    MemoryClipboardAccess clipboard;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<StateContainer> container;
    FakeShareService share;
    bool apple = false;
    std::unique_ptr<HistoryTabModel> model;
    std::vector<bool> reported;
};

} // namespace loomtide::test
