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
