#include "ui/app/main_window.h"

#include "core/security/security_context_notifier.h"
#include "core/store/app_settings_notifier.h"
#include "core/util/error.h"
#include "i18n/translation_provider.h"
#include "network/server/server_notifier.h"
#include "ui/app/root_app_controller.h"
#include "ui/navigation/window_ui_services.h"
#include "ui/pages/home/home_page_controller.h"
#include "ui/pages/home/home_placeholder_model.h"
#include "core/util/time_source.h"
#include "network/discovery/discovery_controller.h"
#include "network/discovery/nearby_devices_multicast.h"
#include "network/discovery/nearby_devices_notifier.h"

#include <QFile>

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
        if (!services.openNetworkLog) {
            services.openNetworkLog = [pushIfPresent, navigator]() {
                return pushIfPresent(navigator, QStringLiteral("pages/diagnostics/NetworkLogPage.qml"), {}, std::nullopt);
            };
        }
        SettingsPageModel::Dependencies settingsDeps{deps.settings,
                                                     deps.server,
                                                     ui,
                                                     deps.time ? *deps.time : systemTime(),
                                                     LocaleSettings::instance(),
                                                     deps.history,
                                                     deps.systemColors};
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
    m_engine.reset();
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
