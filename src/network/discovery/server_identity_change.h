#pragma once

#include "core/model/server_state.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace loomtide {

class AppSettingsNotifier;
class DiscoveryController;
class UiServices;

struct ServerIdentityChangeServices {
    std::function<QCoro::Task<std::optional<ServerState>>(QString alias, int port)> restartServerWith;
    AppSettingsNotifier& settings;
    std::function<void()> clearNearbyDevices;
    std::function<QCoro::Task<bool>()> restartMulticast;
    DiscoveryController& discovery;
    UiServices& ui;
};

// A new device name or port: restarts the server with them first and, only when that succeeds,
// stores the alias and port the server really uses, forgets the nearby devices (they knew the old
// identity), restarts the multicast listener and looks for peers in start-up mode. A failed restart
// stores nothing and shows its error. True when the server runs with the new identity.
QCoro::Task<bool> changeServerIdentity(ServerIdentityChangeServices services, QString name, int port);

} // namespace loomtide
