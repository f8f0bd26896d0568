/*
 * Builds the home page's model and its controller and ties both to the window's shared objects.
 * The model pulls its state through a callback, run once on construction and again when the server
 * or the settings signal a change. The controller gets its effects as callbacks, and two
 * connections keep its tab equal to the window services' home tab. These callbacks hold pointers
 * or references to the objects passed in, so those must outlive their use here.
 */
#include "ui/pages/home/home_wiring.h"

#include "core/security/security_context_notifier.h"
#include "core/store/app_settings_notifier.h"
#include "network/server/server_notifier.h"
#include "ui/app/window_dependencies.h"
#include "ui/app/window_models.h"
#include "ui/navigation/window_ui_services.h"
#include "ui/pages/about/about_page_model.h"
#include "ui/pages/home/home_page_model.h"
#include "ui/pages/settings/settings_page_model.h"

#include <QPixmap>
#include <QPixmapCache>

namespace loomtide {

std::unique_ptr<HomePageModel> makeHomePageModel(const WindowDependencies& deps)
{
    // The lambda takes the notifiers themselves, so it does not need the WindowDependencies struct
    // to stay alive.
    AppSettingsNotifier* settings = &deps.settings;
    ServerNotifier* server = &deps.server;
    SecurityContextNotifier* security = &deps.securityContext;
    auto home = std::make_unique<HomePageModel>([settings, server, security] {
        HomePageModel::Snapshot snapshot;
        const auto& running = server->state();
        // A running server's own alias and port win; the saved settings stand in while it is
        // stopped.
        snapshot.deviceName = running ? running->alias : settings->state().deviceName;
        snapshot.serverRunning = running.has_value();
        snapshot.port = running ? running->port : settings->state().port;
        snapshot.fingerprint = security->state().certificateHash;
        return snapshot;
    });
    QObject::connect(server, &StateNotifierBase::changed, home.get(), &HomePageModel::refresh);
    QObject::connect(settings, &StateNotifierBase::changed, home.get(), &HomePageModel::refresh);
    return home;
}

std::unique_ptr<HomePageController> makeHomePageController(const WindowDependencies& deps, WindowUiServices& ui,
                                                           const WindowModels& models,
                                                           std::function<double()> devicePixelRatio)
{
    HomePageController::Services services;
    Navigator* navigator = &ui.navigator();
    const WindowModels* tabs = &models;
    services.pushPage = [navigator, tabs](HomePageController::StandalonePage page, QUrl appIcon) -> QCoro::Task<> {
        const bool settings = page == HomePageController::StandalonePage::settings;
        QVariantMap properties{{QStringLiteral("standalone"), true},
                               {QStringLiteral("controller"), QVariant::fromValue(tabs->controller)}};
        if (settings) {
            properties.insert(QStringLiteral("model"), QVariant::fromValue(tabs->settings));
        } else {
            properties.insert(QStringLiteral("model"), QVariant::fromValue(tabs->about));
            properties.insert(QStringLiteral("appIcon"), appIcon);
        }
        // Everything captured is read before the wait, so the coroutine does not touch the
        // lambda's captures after it resumes.
        const Navigator::Result closed =
            co_await navigator->pushPage(settings ? Destination::settingsPage : Destination::aboutPage, properties);
        Q_UNUSED(closed);
    };
    services.preloadImage = [](QString path) -> QCoro::Task<> {
        QPixmap pixmap;
        // The file is loaded only when the cache lacks it. A failed load inserts nothing, so a
        // later call tries again.
        if (!QPixmapCache::find(path, &pixmap) && pixmap.load(path)) QPixmapCache::insert(path, pixmap);
        co_return;
    };
    services.devicePixelRatio = std::move(devicePixelRatio);
    auto controller = std::make_unique<HomePageController>(ui, deps.server, deps.discovery, std::move(services));
    HomePageController* home = controller.get();
    // The two connections feed each other: both setters must stay silent when given the tab they
    // already have, or the calls would never end. The receiver is the context object, so
    // destroying either side drops the connections.
    QObject::connect(&ui, &WindowUiServices::homeTabChanged, home, [home, &ui] { home->selectTab(ui.homeTab()); });
    QObject::connect(home, &HomePageController::tabChanged, &ui, [home, &ui] { ui.selectHomeTab(home->tab()); });
    return controller;
}

} // namespace loomtide
