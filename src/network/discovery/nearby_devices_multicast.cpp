/*
 * Puts the gates in front of the multicast service: announcing and restarting depend here on
 * discoverability, the scan setting and a running server, while the service does the sending and
 * locking. The exit announcement and the restart on resume pass no gate here.
 */
#include "network/discovery/nearby_devices_multicast.h"

#include "core/util/async.h"
#include "network/discovery/multicast_peer_registry.h"
#include "network/discovery/multicast_service.h"

namespace loomtide {

NearbyDevicesMulticast::NearbyDevicesMulticast(MulticastService& service, MulticastPeerRegistry& registry,
                                               std::function<bool()> multicastScan, std::function<bool()> serverRunning)
    : m_service(service), m_registry(registry), m_multicastScan(std::move(multicastScan)),
      m_serverRunning(std::move(serverRunning))
{}

void NearbyDevicesMulticast::announce(bool burst, bool force)
{
    if (!m_registry.isDiscoverable()) return;
    startDetached(m_service.sendMulticastAnnouncement(false, burst, force), QStringLiteral("announcement"),
                  Logger::get(QStringLiteral("Multicast")));
}

QCoro::Task<> NearbyDevicesMulticast::sendExitAnnouncement()
{
    co_await m_service.sendMulticastAnnouncement(true);
}

QCoro::Task<bool> NearbyDevicesMulticast::restartMulticast()
{
    // Dropped on both paths, so the next start or announcement reads the system's interfaces
    // instead of a list from before a network change.
    m_service.clearInterfaceCache();
    if (m_registry.isDiscoverable() && m_multicastScan()) {
        co_await m_service.startListener();
        if (m_serverRunning()) {
            co_await m_registry.checkKnownDevices(false);
            // Forced, so a recent announcement cannot hold this one back; detached, so the caller
            // does not wait for it.
            startDetached(m_service.sendMulticastAnnouncement(false, false, true), QStringLiteral("announcement"),
                          Logger::get(QStringLiteral("Multicast")));
        }
        co_return true;
    }
    co_await m_service.stopListener();
    co_return false;
}

QCoro::Task<> NearbyDevicesMulticast::restartListenerOnResume()
{
    co_await m_service.startListener();
}

QCoro::Task<> NearbyDevicesMulticast::stopOnBackground()
{
    co_await sendExitAnnouncement();
    // Behind the listener lock, so the hook cannot overlap a listener start or stop.
    co_await m_service.serialized([this] { return m_service.runPlatformHook(); });
}

} // namespace loomtide
