#include "ui/app/main_window.h"

#include "core/security/security_context_notifier.h"
#include "core/store/app_settings_notifier.h"
#include "core/util/error.h"
#include "i18n/translation_provider.h"
#include "network/server/server_notifier.h"
#include "ui/app/root_app_controller.h"
#include "ui/dialogs/dialog_routes.h"
#include "ui/navigation/window_ui_services.h"
#include "ui/pages/devices/devices_tab_model.h"
#include "ui/pages/home/home_page_controller.h"
#include "ui/pages/home/home_placeholder_model.h"
#include "ui/pages/pairing/pairing_screens.h"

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

MainWindow::MainWindow(WindowDependencies deps, WindowUiServices& ui) : m_ui(ui)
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
            const QString file =
                settings ? QStringLiteral("pages/settings/SettingsPage.qml") : QStringLiteral("pages/about/AboutPage.qml");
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
    m_engine.reset();
    m_ui.setPairingRequestPage(nullptr);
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
    m_translations->install(*m_engine);
    m_engine->load(qmlUrl(QStringLiteral("app/Main.qml")));
    if (m_engine->rootObjects().isEmpty()) throw Error(QStringLiteral("The main window could not be created"));
    m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
    if (!m_window) throw Error(QStringLiteral("The main window could not be created"));
    m_ui.setWindow(m_window);
}

} // namespace loomtide
