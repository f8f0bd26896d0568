/*
 * Sets up one diagnostics page for a test and keeps what the test scripts or reads back next to
 * it. The constructor opens the store, builds the container over it and the doubles, then calls
 * makeModel(), which a test may call again for a new page over the same container. The scripted
 * descriptions and failures are read at each request, so changing a field affects the next request
 * and not an answer already given.
 */
#pragma once

#include "app/state_container.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/store/app_settings_notifier.h"
#include "core/store/preferences_store.h"
#include "harness/recording_ui_services.h"
#include "i18n/locale_settings_applier.h"
#include "network/discovery/network_notifier.h"
#include "ui/pages/diagnostics/diagnostics_page_model.h"

#include "fake_time_source.h"
#include "run_task.h"

#include <QTemporaryDir>
#include <memory>

namespace loomtide::test {

// The diagnostics page's model over a real container (store in a temporary folder, recording
// interface, in-memory clipboard, fake clock); the machine's descriptions are scripted.
class DiagnosticsFixture {
public:
    explicit DiagnosticsFixture(QStringList arguments = {})
    {
        PreferencesStore::OpenOptions options;
        options.folder = data.path();
        options.computerName = [] { return QStringLiteral("Desk"); };
        store = runTask(PreferencesStore::open(locale, options));
        ContainerOverrides overrides;
        overrides.uiServices = &ui;
        overrides.time = &time;
        overrides.persistence = store.get();
        overrides.clipboard = &clipboard;
        overrides.launchArguments = std::move(arguments);
        container = std::make_unique<StateContainer>(std::move(overrides));
        makeModel();
    }
    virtual ~DiagnosticsFixture() = default;

    // Replaces the page but keeps the container, so the log and settings carry over. The new model
    // is complete before the old one is destroyed.
    void makeModel()
    {
        DiagnosticsPageModel::Dependencies deps{
            container->networkLog(),     container->settings(), container->networkState(), *store, ui, clipboard,
            container->launchArguments()};
        DiagnosticsPageModel::Services services;
        services.deviceInformation = [this]() -> QCoro::Task<QString> {
            // Counted before the failure is checked, so failed requests count too.
            ++deviceInfoRequests;
            // Thrown inside the coroutine, so the failure surfaces where the task is awaited, not
            // at the call.
            if (deviceInfoFailure) throw Error(*deviceInfoFailure);
            // A copy: g++ 12 moves a member named in co_return.
            QString answer = deviceInfo;
            co_return answer;
        };
        services.displays = [this]() -> QCoro::Task<QStringList> {
            if (displaysFailure) throw Error(*displaysFailure);
            QStringList answer = displays;
            co_return answer;
        };
        services.viewDescription = [] { return QStringLiteral("View{size: 800x600}"); };
        services.executablePath = [] { return QStringLiteral("/opt/loomtide/loomtide"); };
        services.operatingSystem = [] {
            return QStringList{QStringLiteral("Linux"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                               QStringLiteral("en_US")};
        };
        model = std::make_unique<DiagnosticsPageModel>(std::move(deps), std::move(services));
    }

    void setAddresses(QStringList ips) { container->networkState().setState(NetworkState{std::move(ips), true}); }

    // The first plain text format held, or an empty string when there is none.
    QString copiedText() const
    {
        for (const auto& [mime, bytes] : clipboard.content().formats)
            if (mime == QStringLiteral("text/plain")) return bytes.text();
        return QString();
    }
    QStringList snackBars(const char* name = "showInfoSnackBar") const
    {
        QStringList out;
        for (const auto& call : ui.callsNamed(QString::fromLatin1(name)))
            out << call.args.value(0);
        return out;
    }

    // The order matters on destruction, which runs backwards: the model goes first, then the
    // container, then the store, and only then the doubles they use. The folder goes last, after
    // everything that may write to it.
    QTemporaryDir data;
    LocaleSettingsApplier locale;
    RecordingUiServices ui;
    FakeTimeSource time;
    MemoryClipboardAccess clipboard;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<StateContainer> container;
    QString deviceInfo = QStringLiteral("{kernelType: linux, cpuArchitecture: x86_64}");
    // While set, each request for the device information throws this text instead of answering.
    std::optional<QString> deviceInfoFailure;
    QStringList displays{QStringLiteral("{name: A, size: 1920x1080}"), QStringLiteral("{name: B, size: 1280x1024}")};
    std::optional<QString> displaysFailure;
    int deviceInfoRequests = 0;
    std::unique_ptr<DiagnosticsPageModel> model;
};

} // namespace loomtide::test
