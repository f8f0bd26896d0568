/*
 * Declares the two adapters that let discovery control and the scans work on one nearby-devices
 * registry. RegistryDiscoveryTargets owns the scans and the adapter they use, while the registry
 * and the multicast operations are only referenced and belong to the caller. Scan requests go to
 * the owned ScanOperations, and the other requests go straight to the registry or the multicast
 * operations.
 */
#pragma once

#include "network/discovery/discovery_controller.h"
#include "network/discovery/scan_operations.h"

namespace loomtide {

class NearbyDevicesMulticast;
class NearbyDevicesNotifier;

// The scans' view of the nearby-devices registry.
class NearbyDevicesScanRegistry final : public ScanRegistry {
public:
    explicit NearbyDevicesScanRegistry(NearbyDevicesNotifier& registry) : m_registry(registry) {}
    bool isDiscoverable() const override;
    bool hasDeviceAt(const QString& ip) const override;
    QCoro::Task<std::optional<Device>> requestDevice(QString ip, int port, std::optional<QString> expected) override;
    void upsertDevice(const Device& device) override;
    std::set<QString> runningIps() const override;
    void setRunningIps(std::set<QString> ips) override;
    std::map<QString, ScanRunner>& scanRunners() override;

private:
    // Not owned: the registry must outlive this adapter.
    NearbyDevicesNotifier& m_registry;
};

// Discovery control over the real registry, its multicast operations and its scans.
class RegistryDiscoveryTargets final : public DiscoveryTargets {
public:
    RegistryDiscoveryTargets(NearbyDevicesNotifier& registry, NearbyDevicesMulticast& multicast, bool desktop = true);

    ScanOperations& scans() { return m_scans; }

    bool isScanningNow() const override;
    void setScanningNow(bool scanning) override;
    bool isDiscoverable() const override;
    QCoro::Task<> checkKnownDevices(bool force) override;
    void announce(bool burst, bool force) override;
    QCoro::Task<bool> restartMulticast() override;
    QCoro::Task<> probeFavoriteDevices(std::vector<FavoriteDevice> favourites) override;
    QCoro::Task<bool> scanIpRange(QStringList favouriteIps, int port, QString text) override;
    QCoro::Task<> legacyScan(QStringList favouriteIps, QString seed, int port, std::optional<int> parallelism) override;

private:
    NearbyDevicesNotifier& m_registry;
    NearbyDevicesMulticast& m_multicast;
    // Must stay declared before m_scans, which keeps a reference to it: members are built in this
    // order and destroyed in reverse, so the adapter exists for as long as the scans do.
    NearbyDevicesScanRegistry m_scanRegistry;
    ScanOperations m_scans;
};

} // namespace loomtide
