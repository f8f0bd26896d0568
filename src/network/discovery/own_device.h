#pragma once

#include "core/model/device.h"
#include "core/model/local_device_info.h"
#include "core/model/network_state.h"
#include "core/model/server_state.h"

#include <optional>

namespace loomtide {

// This device as a Device: its first local address ("-" without one), the running server's port
// (-1 when stopped) and alias ("-"), its fingerprint and its own platform.
Device ownDevice(const NetworkState& network, const std::optional<ServerState>& server, const QString& fingerprint,
                 const LocalDeviceInfo& local);

} // namespace loomtide

#include "core/util/state_notifier.h"

#include <functional>

namespace loomtide {

// This device as a Device, recomputed whenever the local addresses or the server state change.
class OwnDeviceNotifier : public StateNotifier<Device> {
public:
    OwnDeviceNotifier(StateNotifier<NetworkState>& network, StateNotifier<std::optional<ServerState>>& server,
                      std::function<QString()> fingerprint, LocalDeviceInfo local, QObject* parent = nullptr);

private:
    Device compute() const;

    StateNotifier<NetworkState>& m_network;
    StateNotifier<std::optional<ServerState>>& m_server;
    std::function<QString()> m_fingerprint;
    LocalDeviceInfo m_local;
};

} // namespace loomtide
