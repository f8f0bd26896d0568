#include "ui/app/main_window.h"

#include "core/clipboard/clipboard_image_cropper.h"
#include "core/model/device_type.h"
#include "core/security/security_context_notifier.h"
#include "core/store/app_settings_notifier.h"
#include "core/util/error.h"
#include "core/util/platform.h"
#include "core/util/share_service.h"
#include "core/util/time_source.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "network/discovery/discovery_controller.h"
#include "network/discovery/nearby_devices_multicast.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/server/server_notifier.h"
#include "ui/app/hidden_window_release.h"
#include "ui/app/root_app_controller.h"
#include "ui/dialogs/dialog_routes.h"
#include "ui/kit/focus_scroll.h"
#include "ui/kit/peer_image_provider.h"
#include "ui/kit/select_key_activation.h"
#include "ui/navigation/window_ui_services.h"
#include "ui/pages/about/about_page_model.h"
#include "ui/pages/about/licenses_model.h"
#include "ui/pages/clipboard/clipboard_card_model.h"
#include "ui/pages/clipboard/clipboard_tab_view_model.h"
#include "ui/pages/devices/devices_tab_model.h"
#include "ui/pages/diagnostics/diagnostics_page_model.h"
#include "ui/pages/diagnostics/system_information.h"
#include "ui/pages/history/history_clear.h"
#include "ui/pages/history/history_tab_model.h"
#include "ui/pages/home/home_page_controller.h"
#include "ui/pages/home/home_placeholder_model.h"
#include "ui/pages/pairing/pairing_screens.h"
#include "ui/pages/welcome/welcome_flow.h"

#include <QFile>

#include <QCoreApplication>
#include <QPixmap>
#include <QPixmapCache>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

namespace loomtide {

namespace {
// Where the module's files are in the resources (the import path Qt 6.5 adds by itself).
constexpr const char* kModuleImportPath = "qrc:/qt/qml";
constexpr const char* kModuleRoot = "qrc:/qt/qml/Loomtide/";
} // namespace

MainWindow::MainWindow(WindowDependencies deps, WindowUiServices& ui) : m_ui(ui), m_deps(deps)
{
    m_translations = std::make_unique<TranslationProvider>();
    m_root = std::make_unique<RootAppController>(deps.settings, deps.systemColors, *m_translations, ui.theme(),
                                                 deps.platformBrightness, deps.buildColors);

    AppSettingsNotifier* settings = &deps.settings;
    ServerNotifier* server = &deps.server;
    SecurityContextNotifier* security = &deps.securityContext;
    m_home = std::make_unique<HomePlaceholderModel>([settings, server, security] {
        HomePlaceholderModel::Snapshot snapshot;
        const auto& running = server->state();
        snapshot.deviceName = running ? running->alias : settings->state().deviceName;
        snapshot.serverRunning = running.has_value();
        snapshot.port = running ? running->port : settings->state().port;
        snapshot.fingerprint = security->state().certificateHash;
        return snapshot;
    });
    QObject::connect(server, &StateNotifierBase::changed, m_home.get(), &HomePlaceholderModel::refresh);
    QObject::connect(settings, &StateNotifierBase::changed, m_home.get(), &HomePlaceholderModel::refresh);

    m_scope.theme = &ui.theme();
    m_scope.navigator = &ui.navigator();
    m_scope.snackBars = &ui.snackBars();
    m_scope.root = m_root.get();

    // The welcome pages: over the store when there is one, else the flow counts as completed.
    m_welcome = std::make_unique<WelcomeFlow>(WelcomeFlow::programServices(deps.store, deps.settings, deps.initTray),
                                              LocaleSettings::instance());
    m_scope.welcome = m_welcome.get();

    if (deps.discovery) {
        HomePageController::Services services;
        Navigator* navigator = &ui.navigator();
        // Settings and about open as pages of their own, with the same view models as their tabs.
        services.pushPage = [this, navigator](HomePageController::StandalonePage page, QUrl appIcon) -> QCoro::Task<> {
            const bool settings = page == HomePageController::StandalonePage::settings;
            QVariantMap properties{{QStringLiteral("standalone"), true},
                                   {QStringLiteral("controller"), QVariant::fromValue(m_homeController.get())},
                                   {QStringLiteral("model"), m_tabModels.value(settings ? QStringLiteral("settings")
                                                                                        : QStringLiteral("about"))}};
            if (!settings) properties.insert(QStringLiteral("appIcon"), appIcon);
            const QString file = settings ? QStringLiteral("pages/settings/SettingsPage.qml")
                                          : QStringLiteral("pages/about/AboutPage.qml");
            const Navigator::Result closed = co_await navigator->pushPage(qmlUrl(file), properties);
            Q_UNUSED(closed);
        };
        services.preloadImage = [](QString path) -> QCoro::Task<> {
            QPixmap pixmap;
            if (!QPixmapCache::find(path, &pixmap) && pixmap.load(path)) QPixmapCache::insert(path, pixmap);
            co_return;
        };
        services.devicePixelRatio = [this] { return m_window ? m_window->devicePixelRatio() : 1.0; };
        m_homeController = std::make_unique<HomePageController>(ui, deps.server, *deps.discovery, std::move(services));
        // The services' home tab and the page's tab are one.
        HomePageController* controller = m_homeController.get();
        QObject::connect(&ui, &WindowUiServices::homeTabChanged, controller,
                         [controller, &ui] { controller->selectTab(ui.homeTab()); });
        QObject::connect(controller, &HomePageController::tabChanged, &ui,
                         [controller, &ui] { ui.selectHomeTab(controller->tab()); });
    }

    // The clipboard tab's view model.
    if (const auto& tab = deps.clipboardTab; deps.discovery && tab.nearbyDevices && tab.favorites && tab.sendSessions &&
                                             tab.transferProgress && tab.clipboard && tab.time) {
        ClipboardTabViewModel::Inputs inputs{*tab.nearbyDevices, *tab.favorites,        deps.settings, deps.server,
                                             *tab.sendSessions,  *tab.transferProgress, *tab.time};
        m_clipboardTab = std::make_unique<ClipboardTabViewModel>(
            inputs,
            ClipboardTabViewModel::servicesFor(*tab.sendSessions, *tab.favorites, *tab.clipboard, *deps.discovery));
        m_tabModels.insert(QStringLiteral("clipboard"), QVariant::fromValue(m_clipboardTab.get()));
        // The crop flow's busy mark is the tab's one busy flag.
        ClipboardTabViewModel* clipboardTab = m_clipboardTab.get();
        ui.setClipboardBusyMarker([clipboardTab](bool busy) {
            if (busy)
                clipboardTab->markBusy();
            else
                clipboardTab->clearBusy();
        });
    }

    // The clipboard card (the clipboard tab shows it); the home page's floating button on the clipboard
    // tab opens the card's options sheet.
    if (deps.clipboardState && deps.systemClipboard && deps.shellBridge) {
        ClipboardCardModel::Services cardServices;
        cardServices.pickImageFile = deps.pickImageFile;
        if (ClipboardImageCropper* cropper = deps.imageCropper) {
            cardServices.cropImage = [cropper, &ui](ClipboardState state, ScreenRef card) -> QCoro::Task<> {
                const std::optional<ScreenRef> context = ui.navigatorContext();
                if (!context) co_return;
                // Made before it is awaited: g++ 12 mishandles argument temporaries inside co_await.
                QCoro::Task<> crop = cropper->cropClipboardImage(std::move(state), card, *context);
                co_await std::move(crop);
            };
        }
        m_clipboardCard = std::make_unique<ClipboardCardModel>(
            ClipboardCardModel::Dependencies{*deps.clipboardState, *deps.systemClipboard, deps.settings, ui,
                                             *deps.shellBridge, m_clipboardTab.get()},
            std::move(cardServices));
        m_tabModels.insert(QStringLiteral("clipboardCard"), QVariant::fromValue(m_clipboardCard.get()));
        if (m_homeController) {
            ClipboardCardModel* card = m_clipboardCard.get();
            QObject::connect(m_homeController.get(), &HomePageController::fabTriggered, card, [card](int tab) {
                if (tab == HomeTabs::Clipboard) card->openOptionsSheet();
            });
        }
    }

    // Pairing: the picker, the look-up, the paired device dialog, a peer's request page; and the devices tab.
    if (deps.pairing.favorites) {
        m_pairing = std::make_unique<PairingScreens>(ui.navigator(), ui, deps.pairing);
        PairingScreens* pairing = m_pairing.get();
        ui.setPairingRequestPage([pairing](FavoriteDevice candidate) -> QCoro::Task<> {
            co_await pairing->showPairingRequest(std::move(candidate));
        });
        DevicesTabModel::Services tab;
        tab.favorites = deps.pairing.favorites;
        tab.ownDevice = deps.ownDevice;
        tab.ownDeviceSources = deps.ownDeviceSources;
        tab.settings = [settings] { return settings->state(); };
        tab.setDeviceName = [settings](QString name) { return settings->setDeviceName(std::move(name)); };
        tab.setPort = [settings](int port) { return settings->setPort(port); };
        tab.restartWith = [server](QString alias, int port) { return server->restartWith(std::move(alias), port); };
        tab.clearDevices = deps.clearNearbyDevices;
        tab.smartScan = deps.pairing.smartScan;
        Navigator* navigator = &ui.navigator();
        tab.askText = [navigator](QString title, QString value) -> QCoro::Task<std::optional<QString>> {
            const DialogRoute route = inputDialogRoute(title, value);
            co_return answerAsText(co_await navigator->showDialog(route.source, route.properties));
        };
        tab.confirm = [navigator](QString title, QString text) -> QCoro::Task<std::optional<bool>> {
            const DialogRoute route = confirmDialogRoute(title, text);
            co_return answerAsBool(co_await navigator->showDialog(route.source, route.properties));
        };
        tab.editFavorite = [pairing](FavoriteDevice favorite) { return pairing->editFavorite(std::move(favorite)); };
        tab.openPicker = [pairing] { return pairing->openPicker(); };
        tab.tabShown = [this] { return m_homeController && m_homeController->tab() == HomeTabs::Devices; };
        m_devicesTab = std::make_unique<DevicesTabModel>(std::move(tab));
        m_tabModels.insert(QStringLiteral("devices"), QVariant::fromValue(m_devicesTab.get()));
        if (m_homeController) {
            DevicesTabModel* devices = m_devicesTab.get();
            QObject::connect(m_homeController.get(), &HomePageController::fabTriggered, devices, [devices](int tab) {
                if (tab == HomeTabs::Devices) devices->openPicker();
            });
        }
    }

    // The history tab: its model lives with the window; the home page follows its selection mode,
    // and the floating button clears the history of the chosen device (or all of it).
    if (deps.history && deps.favorites && deps.store) {
        HistoryTabModel::Services services;
        services.copyEntry = deps.copyHistoryEntry;
        m_share = deps.share;
        services.share = m_share.get();
        services.apple = isApple();
        m_historyModel =
            std::make_unique<HistoryTabModel>(ui, *deps.history, *deps.favorites, *deps.store,
                                              deps.ownDeviceType.value_or(DeviceType::unknown), std::move(services));
        m_tabModels.insert(QStringLiteral("history"), QVariant::fromValue(m_historyModel.get()));
        if (HomePageController* home = m_homeController.get()) {
            HistoryTabModel* model = m_historyModel.get();
            ClipboardHistoryNotifier* history = deps.history;
            QObject::connect(model, &HistoryTabModel::selectionModeChanged, home,
                             &HomePageController::setHistorySelectionMode);
            QObject::connect(home, &HomePageController::tabChanged, model,
                             [model, home] { model->homeTabChanged(home->tab()); });
            QObject::connect(home, &HomePageController::fabTriggered, model, [model, history, &ui](int tab) {
                if (tab != HomeTabs::History) return;
                startDetached(clearHistoryConfirmed(ui, *history, model->filterFingerprint(), model->filterName()),
                              QStringLiteral("clearing the history"));
            });
        }
    }

    // About, as a tab and as a page of its own; "Licenses" pushes the licences page, a component
    // pushes its licence text.
    {
        Navigator* navigator = &ui.navigator();
        LicensesModel::Services licenseServices;
        licenseServices.pushText = [this, navigator](int index) -> QCoro::Task<> {
            const QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue(m_licenses.get())},
                                         {QStringLiteral("index"), index}};
            const Navigator::Result closed =
                co_await navigator->pushPage(qmlUrl(QStringLiteral("pages/about/LicenseTextPage.qml")), properties);
            Q_UNUSED(closed);
        };
        m_licenses = std::make_unique<LicensesModel>(std::move(licenseServices));
        AboutPageModel::Services aboutServices;
        aboutServices.pushLicenses = [this, navigator]() -> QCoro::Task<> {
            const QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue(m_licenses.get())}};
            const Navigator::Result closed =
                co_await navigator->pushPage(qmlUrl(QStringLiteral("pages/about/LicensesPage.qml")), properties);
            Q_UNUSED(closed);
        };
        m_about = std::make_unique<AboutPageModel>(std::move(aboutServices));
        m_tabModels.insert(QStringLiteral("about"), QVariant::fromValue(m_about.get()));
    }

    // The settings page's model, shared by the settings tab and the standalone settings page.
    {
        SettingsPageModel::Services services = std::move(deps.settingsServices);
        Navigator* navigator = &ui.navigator();
        services.showDialog = [navigator](QUrl dialog, QVariantMap properties) {
            return navigator->showDialog(std::move(dialog), std::move(properties));
        };
        RootAppController* root = m_root.get();
        services.previewAccent = [root](std::optional<std::optional<QColor>> color) {
            root->previewPrimaryColor(std::move(color));
        };
        if (NearbyDevicesNotifier* nearby = deps.nearbyDevices)
            services.clearNearbyDevices = [nearby] { nearby->clearDevices(); };
        if (NearbyDevicesMulticast* multicast = deps.nearbyMulticast)
            services.restartMulticast = [multicast] { return multicast->restartMulticast(); };
        if (DiscoveryController* discovery = deps.discovery) {
            services.startForcedSmartScan = [discovery] {
                startDetached(discovery->smartScan(false, true), QStringLiteral("Smart scan"));
            };
        }
        // Pages that other parts of the window bring: pushed once they are there.
        const auto pushIfPresent = [](Navigator* navigator, QString file, QVariantMap properties,
                                      std::optional<PageTransition> transition) -> QCoro::Task<> {
            if (!QFile::exists(QStringLiteral(":/qt/qml/Loomtide/") + file)) co_return;
            const Navigator::Result closed = co_await navigator->pushPage(qmlUrl(file), properties, transition);
            Q_UNUSED(closed);
        };
        if (!services.showWelcomeAgain) {
            services.showWelcomeAgain = [pushIfPresent, navigator]() {
                return pushIfPresent(navigator, QStringLiteral("pages/welcome/WelcomePage.qml"),
                                     {{QStringLiteral("fromSettings"), true}}, PageTransition::fade);
            };
        }
        if (!services.openNetworkLog) services.openNetworkLog = [this] { return openDiagnostics(); };
        if (!services.clearHistoryConfirmed && deps.history) {
            ClipboardHistoryNotifier* history = deps.history;
            services.clearHistoryConfirmed = [&ui, history] {
                return clearHistoryConfirmed(ui, *history, std::nullopt, std::nullopt);
            };
        }
        SettingsPageModel::Dependencies settingsDeps{
            deps.settings, deps.server,      ui, deps.time ? *deps.time : systemTime(), LocaleSettings::instance(),
            deps.history,  deps.systemColors};
        m_settingsModel = std::make_unique<SettingsPageModel>(std::move(settingsDeps), std::move(services));
        m_tabModels.insert(QStringLiteral("settings"), QVariant::fromValue(m_settingsModel.get()));
    }

    // The welcome gate decides between the welcome pages and the home page.
    HomePlaceholderModel* home = m_home.get();
    HomePageController* controller = m_homeController.get();
    ui.navigator().setHome(qmlUrl(QStringLiteral("pages/welcome/WelcomeGate.qml")), [this, home, controller] {
        return QVariantMap{{QStringLiteral("home"), QVariant::fromValue(home)},
                           {QStringLiteral("controller"), QVariant::fromValue(controller)},
                           {QStringLiteral("tabs"), m_tabModels}};
    });
}

MainWindow::~MainWindow()
{
    m_hiddenRelease.reset();
    m_engine.reset();
    m_ui.setPairingRequestPage(nullptr);
    m_ui.setClipboardBusyMarker(nullptr);
}

QCoro::Task<> MainWindow::openDiagnostics()
{
    if (!m_deps.networkLog || !m_deps.networkState || !m_deps.store || !m_deps.clipboard) co_return;
    DiagnosticsPageModel::Dependencies deps{
        *m_deps.networkLog, m_deps.settings,       *m_deps.networkState, *m_deps.store, m_ui,
        *m_deps.clipboard,  m_deps.launchArguments};
    DiagnosticsPageModel::Services services;
    services.deviceInformation = []() -> QCoro::Task<QString> { co_return deviceInformationText(); };
    services.displays = []() -> QCoro::Task<QStringList> { co_return displayTexts(); };
    services.viewDescription = [this] { return viewDescription(m_window); };
    services.executablePath = [] { return QCoreApplication::applicationFilePath(); };
    services.operatingSystem = [] { return operatingSystemLines(); };
    // The model lives exactly as long as its page.
    auto model = std::make_unique<DiagnosticsPageModel>(std::move(deps), std::move(services));
    Navigator& navigator = m_ui.navigator();
    const QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue(model.get())}};
    const Navigator::Result closed =
        co_await navigator.pushPage(qmlUrl(QStringLiteral("pages/diagnostics/DiagnosticsPage.qml")), properties);
    Q_UNUSED(closed);
    model->dispose();
    // QML may still hold the model until the page's item is gone.
    model.release()->deleteLater();
}

QUrl MainWindow::qmlUrl(const QString& path)
{
    return QUrl(QString::fromLatin1(kModuleRoot) + path);
}

void MainWindow::load()
{
    // The style is the process's, and is set before the first Qt Quick Controls window loads.
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QString::fromLatin1(kModuleImportPath));
    WindowScope::install(*m_engine, &m_scope);
    PeerImageProvider::install(*m_engine);
    m_translations->install(*m_engine);
    m_engine->load(qmlUrl(QStringLiteral("app/Main.qml")));
    if (m_engine->rootObjects().isEmpty()) throw Error(QStringLiteral("The main window could not be created"));
    m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
    if (!m_window) throw Error(QStringLiteral("The main window could not be created"));
    m_ui.setWindow(m_window);
    m_hiddenRelease = std::make_unique<HiddenWindowRelease>(*m_window, *m_engine);
    m_selectKeys = std::make_unique<SelectKeyActivation>(*m_window);
    m_focusScroll = std::make_unique<FocusScroll>(*m_window);
}

} // namespace loomtide
