#include "network/discovery/own_device.h"

namespace loomtide {

Device ownDevice(const NetworkState& network, const std::optional<ServerState>& server, const QString& fingerprint,
                 const LocalDeviceInfo& local)
{
    Device device;
    device.ip = network.localIps.isEmpty() ? QStringLiteral("-") : network.localIps.first();
    device.port = server ? server->port : -1;
    device.fingerprint = fingerprint;
    device.alias = server ? server->alias : QStringLiteral("-");
    device.deviceModel = local.deviceModel;
    device.deviceType = local.deviceType;
    return device;
}

OwnDeviceNotifier::OwnDeviceNotifier(StateNotifier<NetworkState>& network,
                                     StateNotifier<std::optional<ServerState>>& server,
                                     std::function<QString()> fingerprint, LocalDeviceInfo local, QObject* parent)
    : StateNotifier<Device>(Device{}, parent), m_network(network), m_server(server),
      m_fingerprint(std::move(fingerprint)), m_local(std::move(local))
{
    setState(compute());
    connect(&network, &StateNotifierBase::changed, this, [this] { setState(compute()); });
    connect(&server, &StateNotifierBase::changed, this, [this] { setState(compute()); });
}

Device OwnDeviceNotifier::compute() const
{
    return ownDevice(m_network.state(), m_server.state(), m_fingerprint(), m_local);
}

} // namespace loomtide
