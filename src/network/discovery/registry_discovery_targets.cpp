/*
 * Joins discovery control and the scan passes to the nearby-devices registry and the multicast
 * operations, mostly by passing calls on. A scan enters through RegistryDiscoveryTargets, runs in
 * ScanOperations and reaches the registry again through NearbyDevicesScanRegistry. The registry
 * holds the shared state: the known devices, the running seeds and the sweep runners.
 */
#include "network/discovery/registry_discovery_targets.h"

#include "network/discovery/nearby_devices_multicast.h"
#include "network/discovery/nearby_devices_notifier.h"

namespace loomtide {

bool NearbyDevicesScanRegistry::isDiscoverable() const
{
    return m_registry.isDiscoverable();
}

bool NearbyDevicesScanRegistry::hasDeviceAt(const QString& ip) const
{
    // The registry's devices are keyed by address, so a key lookup answers this.
    return m_registry.state().devices.contains(ip);
}

QCoro::Task<std::optional<Device>> NearbyDevicesScanRegistry::requestDevice(QString ip, int port,
                                                                            std::optional<QString> expected)
{
    std::optional<Device> device = co_await m_registry.requestDevice(std::move(ip), port, std::move(expected));
    co_return device;
}

void NearbyDevicesScanRegistry::upsertDevice(const Device& device)
{
    m_registry.upsertDevice(device);
}

std::set<QString> NearbyDevicesScanRegistry::runningIps() const
{
    // The caller gets its own copy; changing it has no effect until it is handed to setRunningIps.
    return m_registry.state().runningIps;
}

void NearbyDevicesScanRegistry::setRunningIps(std::set<QString> ips)
{
    // Copies the whole state, replaces one field and puts it back. Nothing suspends between the
    // read and the write, so a coroutine on the same thread cannot slip in a change that this
    // write would undo.
    NearbyDevicesState next = m_registry.state();
    next.runningIps = std::move(ips);
    m_registry.setState(std::move(next));
}

std::map<QString, ScanRunner>& NearbyDevicesScanRegistry::scanRunners()
{
    // Hands out the registry's own map by reference, so a runner that a sweep stores there is in
    // the registry at once, unlike the copied set of running seeds.
    return m_registry.scanRunners();
}

// The scans are given the adapter member, not the registry itself, so what they read and write
// goes through NearbyDevicesScanRegistry.
RegistryDiscoveryTargets::RegistryDiscoveryTargets(NearbyDevicesNotifier& registry, NearbyDevicesMulticast& multicast,
                                                   bool desktop)
    : m_registry(registry), m_multicast(multicast), m_scanRegistry(registry), m_scans(m_scanRegistry, desktop)
{}

bool RegistryDiscoveryTargets::isScanningNow() const
{
    return m_registry.state().scanningNow;
}

void RegistryDiscoveryTargets::setScanningNow(bool scanning)
{
    m_registry.setScanningNow(scanning);
}

bool RegistryDiscoveryTargets::isDiscoverable() const
{
    return m_registry.isDiscoverable();
}

QCoro::Task<> RegistryDiscoveryTargets::checkKnownDevices(bool force)
{
    co_await m_registry.checkKnownDevices(force);
}

void RegistryDiscoveryTargets::announce(bool burst, bool force)
{
    m_multicast.announce(burst, force);
}

QCoro::Task<bool> RegistryDiscoveryTargets::restartMulticast()
{
    const bool running = co_await m_multicast.restartMulticast();
    co_return running;
}

QCoro::Task<> RegistryDiscoveryTargets::probeFavoriteDevices(std::vector<FavoriteDevice> favourites)
{
    co_await m_scans.probeFavoriteDevices(std::move(favourites));
}

QCoro::Task<bool> RegistryDiscoveryTargets::scanIpRange(QStringList favouriteIps, int port, QString text)
{
    const bool swept = co_await m_scans.scanIpRange(std::move(favouriteIps), port, std::move(text));
    co_return swept;
}

QCoro::Task<> RegistryDiscoveryTargets::legacyScan(QStringList favouriteIps, QString seed, int port,
                                                   std::optional<int> parallelism)
{
    co_await m_scans.legacyScan(std::move(favouriteIps), std::move(seed), port, parallelism);
}

} // namespace loomtide
