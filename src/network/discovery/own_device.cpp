/*
 * Assembles a Device by value from the states passed in, so the result is a snapshot that does not
 * follow later changes.
 */
#include "network/discovery/own_device.h"

namespace loomtide {

Device ownDevice(const NetworkState& network, const std::optional<ServerState>& server, const QString& fingerprint,
                 const LocalDeviceInfo& local)
{
    Device device;
    // first() must not be called on an empty list, so emptiness is tested before it.
    device.ip = network.localIps.isEmpty() ? QStringLiteral("-") : network.localIps.first();
    device.port = server ? server->port : -1;
    device.fingerprint = fingerprint;
    device.alias = server ? server->alias : QStringLiteral("-");
    device.deviceModel = local.deviceModel;
    device.deviceType = local.deviceType;
    return device;
}

} // namespace loomtide
