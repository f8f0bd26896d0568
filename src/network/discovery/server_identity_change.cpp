/*
 * Applies a new name or port in a fixed order, each step awaited before the next: server restart,
 * settings, device list, multicast, scan.
 */
#include "network/discovery/server_identity_change.h"

#include "core/store/app_settings_notifier.h"
#include "core/util/error.h"
#include "core/util/ui_services.h"
#include "network/discovery/discovery_controller.h"

namespace loomtide {

QCoro::Task<bool> changeServerIdentity(ServerIdentityChangeServices services, QString name, int port)
{
    std::optional<ServerState> server;
    std::optional<QString> failure;
    try {
        std::optional<ServerState> started = co_await services.restartServerWith(name, port);
        server = std::move(started);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure) {
        services.ui.showErrorSnackBar(*failure);
        co_return false;
    }
    // No server and no exception: the change ends without a message and with the settings
    // untouched.
    if (!server) co_return false;
    co_await services.settings.setDeviceName(server->alias);
    co_await services.settings.setPort(server->port);
    services.clearNearbyDevices();
    const bool listening = co_await services.restartMulticast();
    // The change counts as done even when the multicast restart answers false.
    Q_UNUSED(listening);
    co_await services.discovery.smartScan(true, false);
    co_return true;
}

} // namespace loomtide
