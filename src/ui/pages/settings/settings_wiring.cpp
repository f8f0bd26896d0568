/*
 * Connects the settings page's model to one window by filling its Services with small functions
 * over the window's navigator, root and discovery objects. These functions hold pointers or
 * references to those objects, not to deps itself, so the objects must outlive the model. A
 * service left empty here reaches the model empty, and the model decides what its absence means.
 */
#include "ui/pages/settings/settings_wiring.h"

#include "core/util/async.h"
#include "i18n/locale_settings.h"
#include "network/discovery/discovery_controller.h"
#include "network/discovery/nearby_devices_multicast.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "ui/app/root_app_controller.h"
#include "ui/app/window_dependencies.h"
#include "ui/navigation/window_ui_services.h"
#include "ui/pages/history/history_clear.h"
#include "ui/pages/settings/settings_page_model.h"

namespace loomtide {

std::unique_ptr<SettingsPageModel> makeSettingsPageModel(const WindowDependencies& deps, WindowUiServices& ui,
                                                         RootAppController& root,
                                                         std::function<QCoro::Task<>()> openNetworkLog)
{
    SettingsPageModel::Services services;
    Navigator* navigator = &ui.navigator();
    services.showDialog = [navigator](QUrl dialog, QVariantMap properties) {
        return navigator->showDialog(std::move(dialog), std::move(properties));
    };
    RootAppController* window = &root;
    services.previewAccent = [window](std::optional<std::optional<QColor>> color) {
        window->previewPrimaryColor(std::move(color));
    };
    NearbyDevicesNotifier* nearby = &deps.nearbyDevices;
    services.clearNearbyDevices = [nearby] { nearby->clearDevices(); };
    NearbyDevicesMulticast* multicast = &deps.nearbyMulticast;
    services.restartMulticast = [multicast] { return multicast->restartMulticast(); };
    DiscoveryController* discovery = &deps.discovery;
    // Detached, so the server restart that calls this ends without waiting for the scan.
    services.startForcedSmartScan = [discovery] {
        startDetached(discovery->smartScan(false, true), QStringLiteral("Smart scan"));
    };
    // Nothing captured is read after the wait, so the coroutine does not depend on this function
    // object once the page is open.
    services.showWelcomeAgain = [navigator]() -> QCoro::Task<> {
        const QVariantMap properties{{QStringLiteral("fromSettings"), true}};
        const Navigator::Result closed =
            co_await navigator->pushPage(Destination::welcomePage, properties, PageTransition::fade);
        Q_UNUSED(closed);
    };
    services.openNetworkLog = std::move(openNetworkLog);
    ClipboardHistoryNotifier* history = &deps.history;
    services.clearHistoryConfirmed = [&ui, history] {
        return clearHistoryConfirmed(ui, *history, std::nullopt, std::nullopt);
    };
    // Copied as they are, empty ones included: without setAutostartEntry the model reports that
    // autostart could not be edited.
    services.addFirewallRules = deps.desktop.addFirewallRules;
    services.setAutostartEntry = deps.desktop.setAutostartEntry;
    services.askSavePath = deps.desktop.askSavePath;
    // initTray is a reference here, but the capture copies the function it refers to. The
    // coroutine never suspends, so the tray is rebuilt by the time the call returns.
    if (const std::function<void()>& initTray = deps.desktop.initTray) {
        services.rebuildTray = [initTray]() -> QCoro::Task<> {
            initTray();
            co_return;
        };
    }
    SettingsPageModel::Dependencies settingsDeps{
        deps.settings, deps.server, ui, deps.time, LocaleSettings::instance(), &deps.history, deps.systemColors};
    return std::make_unique<SettingsPageModel>(std::move(settingsDeps), std::move(services));
}

} // namespace loomtide
