#pragma once

#include "core/model/device.h"
#include "core/model/favorite_device.h"
#include "core/util/async.h"
#include "core/util/task_pool.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace loomtide {

using ScanRunner = std::shared_ptr<TaskPool<std::optional<Device>>>;

// What the scans need of the nearby-devices registry.
class ScanRegistry {
public:
    virtual ~ScanRegistry() = default;
    virtual bool isDiscoverable() const = 0;
    virtual bool hasDeviceAt(const QString& ip) const = 0;
    virtual QCoro::Task<std::optional<Device>> requestDevice(QString ip, int port, std::optional<QString> expected) = 0;
    virtual void upsertDevice(const Device& device) = 0;
    // Seeds whose sweep runs.
    virtual std::set<QString> runningIps() const = 0;
    virtual void setRunningIps(std::set<QString> ips) = 0;
    // The latest sweep runner per seed.
    virtual std::map<QString, ScanRunner>& scanRunners() = 0;
};

// The registry's probing passes: paired favourites, a configured address range and /24 sweeps.
// Every pass does nothing while the registry is not discoverable and stops once it stops being so.
class ScanOperations {
public:
    // Probes in flight per pool on desktop and elsewhere.
    static constexpr int kDesktopParallelism = 85;
    static constexpr int kMobileParallelism = 64;

    explicit ScanOperations(ScanRegistry& registry, bool desktop = true);
    ~ScanOperations();

    int defaultParallelism() const { return m_desktop ? kDesktopParallelism : kMobileParallelism; }

    // Favourites without a registry device, one per address, probed at their own port and fingerprint.
    QCoro::Task<> probeFavoriteDevices(std::vector<FavoriteDevice> favourites);
    // False when the text gives no range or every address of it is excluded.
    QCoro::Task<bool> scanIpRange(QStringList favouriteIps, int port, QString text);
    // Sweeps the seed's /24 at the given port; a seed whose sweep runs is left alone.
    QCoro::Task<> legacyScan(QStringList favouriteIps, QString seed, int port,
                             std::optional<int> parallelism = std::nullopt);

private:
    using Job = TaskPool<std::optional<Device>>::Job;
    // Upserts what the pool finds until it ends or discovery stops.
    QCoro::Task<> collect(ScanRunner pool);

    ScanRegistry& m_registry;
    bool m_desktop;
    // Last, so it ends first: coroutines still in flight stop at their next check.
    Lifetime m_lifetime;
};

} // namespace loomtide
