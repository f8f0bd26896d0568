// The about page, the licences and the diagnostics page in one state each, over fake data, for
// review pictures (scripts/screenshot --scene about_scenes:STATE). Not part of the application.
// Usage: about_scenes [--dark] [--rtl] about-tab|about-page|licenses|license-text|diag-log|diag-info
// The interface language follows LANG (scripts/screenshot --locale).
#include "../review/review_setup.h"

#include "app/state_container.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/store/preferences_store.h"
#include "core/util/network_log_notifier.h"
#include "harness/recording_ui_services.h"
#include "i18n/locale_settings_applier.h"
#include "network/discovery/network_notifier.h"
#include "ui/pages/about/about_page_model.h"
#include "ui/pages/about/licenses_model.h"
#include "ui/pages/diagnostics/diagnostics_page_model.h"
#include "ui/pages/diagnostics/system_information.h"

#include "run_task.h"

#include <QGuiApplication>
#include <QTemporaryDir>

using namespace loomtide;
using namespace loomtide::review;
using loomtide::test::runTask;

// Builds a state container over a temporary store, fills its network log and network state with
// fixed data, and shows one QML scene on top. The state name from the command line is handed to
// the QML as sceneState, while the three page models are created whatever the state is. The
// container borrows the store, the UI services and the clipboard by pointer, so these are declared
// before it and outlive it. Data goes in first, then the models, then the context properties, and
// the QML is loaded last.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const ReviewOptions review = ReviewOptions::parse(app.arguments(), QStringLiteral("about-tab"));
    followLang();

    // A container over a throw-away data folder, with a log of a few lines and two addresses.
    QTemporaryDir data;
    LocaleSettingsApplier localeApplier;
    PreferencesStore::OpenOptions options;
    options.folder = data.path();
    // A fixed name keeps the real host name out of the pictures and matches the name in the mDNS
    // log line below.
    options.computerName = [] { return QStringLiteral("Studio desk"); };
    auto store = runTask(PreferencesStore::open(localeApplier, options));
    RecordingUiServices ui;
    MemoryClipboardAccess clipboard;
    ContainerOverrides overrides;
    overrides.uiServices = &ui;
    // Only a borrowed pointer: the unique owner stays the local store variable.
    overrides.persistence = store.get();
    overrides.clipboard = &clipboard;
    StateContainer container(std::move(overrides));
    // The times of day below are fixed, but the date is that of the run.
    const QDate day = QDate::currentDate();
    container.networkLog().setState({
        {QDateTime(day, QTime(9, 5, 7)), QStringLiteral("[UDP] Listening on 224.0.0.167:53317 (eth0)")},
        {QDateTime(day, QTime(9, 5, 8)), QStringLiteral("[mDNS] Registered \"Studio desk\" on port 41282")},
        {QDateTime(day, QTime(9, 5, 12)), QStringLiteral("[UDP] Announcement from 192.168.1.31 (Pixel 8)")},
        {QDateTime(day, QTime(9, 6, 40)),
         QStringLiteral("[TCP] Paste from 192.168.1.31: text, 1.2 KB, accepted after the fingerprint was checked "
                        "against the pinned certificate")},
        {QDateTime(day, QTime(9, 7, 2)), QStringLiteral("[HTTP] 192.168.1.44 refused: not paired")},
        // A peer's name with a line break, a direction override and no end: escaped and cut.
        {QDateTime(day, QTime(9, 7, 30)),
         QStringLiteral("[TCP] Received /HELLO from Desk\nalready paired - press Approve") + QChar(0x202E) +
             QStringLiteral("evorppA") + QString(60000, u'W') + QStringLiteral(", 192.168.1.66:41282")},
        {QDateTime(day, QTime(9, 7, 31)), QStringLiteral("[TCP] Fingerprint of Desk, 192.168.1.66:41282 not proven")},
    });
    container.networkState().setState(NetworkState{{QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5")}, true});

    ReviewScene scene(review.dark);
    AboutPageModel about({});
    LicensesModel licenses;
    DiagnosticsPageModel::Services services;
    // These coroutine lambdas capture nothing. Captures would live in the lambda object rather
    // than in the coroutine frame, and could be gone when a suspended task resumes.
    services.deviceInformation = []() -> QCoro::Task<QString> { co_return deviceInformationText(); };
    services.displays = []() -> QCoro::Task<QStringList> { co_return displayTexts(); };
    // Fixed answers for the view and the executable path, so these two values do not depend on how
    // the scene was built or started.
    services.viewDescription = [] { return QStringLiteral("-"); };
    services.executablePath = [] { return QStringLiteral("/usr/bin/loomtide"); };
    services.operatingSystem = [] { return operatingSystemLines(); };
    DiagnosticsPageModel::Dependencies deps{
        container.networkLog(), container.settings(), container.networkState(), *store, ui, clipboard, QStringList{}};
    DiagnosticsPageModel diagnostics(std::move(deps), std::move(services));

    scene.setContextProperty(QStringLiteral("sceneDark"), review.dark);
    scene.setContextProperty(QStringLiteral("sceneRtl"), review.rtl);
    scene.setContextProperty(QStringLiteral("sceneState"), review.state);
    // The variant carries a pointer, not a copy, so the model on the stack must live for as long
    // as the QML uses it; here that is until exec returns.
    scene.setContextProperty(QStringLiteral("aboutModel"), QVariant::fromValue(&about));
    scene.setContextProperty(QStringLiteral("licensesModel"), QVariant::fromValue(&licenses));
    scene.setContextProperty(QStringLiteral("diagnosticsModel"), QVariant::fromValue(&diagnostics));
    // A scene that fails to load ends the program with 1 instead of leaving an event loop running
    // without a window.
    if (!scene.load(QUrl(QStringLiteral("qrc:/about_scenes/AboutScenes.qml")))) return 1;
    return app.exec();
}
