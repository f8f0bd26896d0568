/*
 * Connects the pairing screens and the devices tab to the application's notifiers, network objects
 * and dialogs by filling structs of callbacks. The pairing callbacks are built first, because the
 * screens are made with them and the tab then borrows their scan, while its edit and picker
 * actions go to the screens. The callbacks hold plain pointers and mostly read state at the moment
 * they are called, so what they point to must still be alive then. The caller receives ownership
 * of the screens and the tab's model together.
 */
#include "ui/pages/devices/devices_wiring.h"

#include "core/security/security_context_notifier.h"
#include "core/store/app_settings_notifier.h"
#include "network/discovery/discovery_client.h"
#include "network/discovery/discovery_controller.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/discovery/network_notifier.h"
#include "network/discovery/own_device.h"
#include "network/pairing/favorites_notifier.h"
#include "network/send/send_sessions_notifier.h"
#include "network/server/server_notifier.h"
#include "ui/app/window_dependencies.h"
#include "ui/dialogs/dialog_routes.h"
#include "ui/navigation/window_ui_services.h"
#include "ui/pages/devices/devices_tab_model.h"
#include "ui/pages/home/home_page_controller.h"
#include "ui/pages/pairing/pairing_screens.h"

namespace loomtide {

PairingServices pairingServices(const WindowDependencies& deps)
{
    PairingServices services;
    // The addresses are taken into locals so that the lambdas capture plain pointers by value and
    // do not refer to deps, which may be gone when they run.
    NearbyDevicesNotifier* nearby = &deps.nearbyDevices;
    DiscoveryController* discovery = &deps.discovery;
    DiscoveryClient* client = &deps.discoveryClient;
    SendSessionsNotifier* sessions = &deps.sendSessions;
    ServerNotifier* server = &deps.server;
    AppSettingsNotifier* settings = &deps.settings;
    services.favorites = &deps.favorites;
    services.nearbyDevices = [nearby] { return nearby->state(); };
    services.nearbyDevicesSource = nearby;
    // The first argument is fixed here, so callers choose only whether to force the scan.
    services.smartScan = [discovery](bool force) { return discovery->smartScan(false, force); };
    services.requestInfo = [client](QString host, int port) {
        return client->requestInfo(true, std::move(host), port);
    };
    services.pair = [sessions](Device device, bool confirm) { return sessions->pair(std::move(device), confirm); };
    services.answerPairing = [server](bool approve) { server->answerPairing(approve); };
    services.port = [settings] { return settings->state().port; };
    return services;
}

DevicesModels makeDevicesModels(const WindowDependencies& deps, WindowUiServices& ui, HomePageController& home)
{
    DevicesModels models;
    // Kept as a named value because its smartScan is used again for the tab further down.
    PairingServices pairing = pairingServices(deps);
    models.pairing = std::make_unique<PairingScreens>(ui.navigator(), ui, pairing);
    // Stays valid when models is returned: moving a unique_ptr hands over ownership but leaves the
    // object at its address.
    PairingScreens* screens = models.pairing.get();
    ui.setPairingRequestPage([screens](FavoriteDevice candidate) -> QCoro::Task<> {
        co_await screens->showPairingRequest(std::move(candidate));
    });

    AppSettingsNotifier* settings = &deps.settings;
    ServerNotifier* server = &deps.server;
    NetworkNotifier* network = &deps.networkState;
    SecurityContextNotifier* security = &deps.securityContext;
    NearbyDevicesNotifier* nearby = &deps.nearbyDevices;
    // A copy, which the ownDevice callback carries with it; the network, server and certificate
    // state are read afresh on each call.
    const LocalDeviceInfo local = deps.localDevice;
    Navigator* navigator = &ui.navigator();
    HomePageController* controller = &home;
    DevicesTabModel::Services tab;
    tab.favorites = &deps.favorites;
    tab.ownDevice = [network, server, security, local] {
        return ownDevice(network->state(), server->state(), security->state().certificateHash, local);
    };
    tab.ownDeviceSources = {network, server};
    tab.settings = [settings] { return settings->state(); };
    tab.setDeviceName = [settings](QString name) { return settings->setDeviceName(std::move(name)); };
    tab.setPort = [settings](int port) { return settings->setPort(port); };
    tab.restartWith = [server](QString alias, int port) { return server->restartWith(std::move(alias), port); };
    tab.clearDevices = [nearby] { nearby->clearDevices(); };
    tab.smartScan = pairing.smartScan;
    tab.askText = [navigator](QString title, QString value) -> QCoro::Task<std::optional<QString>> {
        // The route is a local of the coroutine, so its source and properties live until the
        // dialog has answered.
        const DialogRoute route = inputDialogRoute(title, value);
        co_return answerAsText(co_await navigator->showDialog(route.source, route.properties));
    };
    tab.confirm = [navigator](QString title, QString text) -> QCoro::Task<std::optional<bool>> {
        const DialogRoute route = confirmDialogRoute(title, text);
        co_return answerAsBool(co_await navigator->showDialog(route.source, route.properties));
    };
    tab.editFavorite = [screens](FavoriteDevice favorite) { return screens->editFavorite(std::move(favorite)); };
    tab.openPicker = [screens] { return screens->openPicker(); };
    // Asked at call time, so unpairing sees the tab shown when the user confirms, not the one
    // shown when the dialog opened.
    tab.tabShown = [controller] { return controller->tab() == HomeTabs::Devices; };
    models.tab = std::make_unique<DevicesTabModel>(std::move(tab));
    DevicesTabModel* devices = models.tab.get();
    // The model is the connection's context object, so Qt drops the connection when the model is
    // destroyed and the captured pointer is not used afterwards.
    QObject::connect(controller, &HomePageController::fabTriggered, devices, [devices](int index) {
        // The signal carries a tab index, and presses meant for other tabs are ignored here.
        if (index == HomeTabs::Devices) devices->openPicker();
    });
    return models;
}

} // namespace loomtide
