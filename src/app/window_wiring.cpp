#include "app/window_wiring.h"

#include "app/state_container.h"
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
#include "ui/app/main_window.h"

#include <QtQml/qqmlextensionplugin.h>

// The window's QML module is a static plugin: every program that shows the window links it here.
Q_IMPORT_QML_PLUGIN(LoomtidePlugin)

namespace loomtide {

std::unique_ptr<MainWindow> createMainWindow(StateContainer& container, WindowUiServices& ui,
                                             ThemeBrightness platformBrightness)
{
    WindowDependencies deps{container.settings(), container.server(), container.securityContext(),
                            container.systemColors(), platformBrightness};
    deps.discovery = &container.discoveryController();
    // Pairing and the devices tab.
    StateContainer* state = &container;
    deps.pairing.favorites = &container.favorites();
    deps.pairing.nearbyDevices = [state] { return state->nearbyDevices().state(); };
    deps.pairing.nearbyDevicesSource = &container.nearbyDevices();
    deps.pairing.smartScan = [state](bool force) { return state->discoveryController().smartScan(false, force); };
    deps.pairing.requestInfo = [state](QString host, int port) {
        return state->discoveryClient().requestInfo(true, std::move(host), port);
    };
    deps.pairing.pair = [state](Device device, bool confirm) { return state->sendSessions().pair(std::move(device), confirm); };
    deps.pairing.answerPairing = [state](bool approve) { state->server().answerPairing(approve); };
    deps.pairing.port = [state] { return state->settings().state().port; };
    deps.ownDevice = [state] {
        return ownDevice(state->networkState().state(), state->server().state(),
                         state->securityContext().state().certificateHash, state->localDeviceInfo());
    };
    deps.ownDeviceSources = {&container.networkState(), &container.server()};
    deps.clearNearbyDevices = [state] { state->nearbyDevices().clearDevices(); };
    auto window = std::make_unique<MainWindow>(std::move(deps), ui);
    window->load();
    return window;
}

} // namespace loomtide
