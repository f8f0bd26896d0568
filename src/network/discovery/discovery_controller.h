#pragma once

#include "core/model/favorite_device.h"
#include "core/model/server_state.h"
#include "core/store/settings_state.h"
#include "core/util/async.h"
#include "core/util/shared_task.h"
#include "core/util/time_source.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace loomtide {

class MdnsService;
class NetworkLogNotifier;

// What discovery control needs of the nearby-devices registry, its multicast side and its scans.
class DiscoveryTargets {
public:
    virtual ~DiscoveryTargets() = default;
    virtual bool isScanningNow() const = 0;
    virtual void setScanningNow(bool scanning) = 0;
    virtual bool isDiscoverable() const = 0;
    virtual QCoro::Task<> checkKnownDevices(bool force) = 0;
    // Returns at once.
    virtual void announce(bool burst, bool force) = 0;
    // Whether the multicast listener runs afterwards.
    virtual QCoro::Task<bool> restartMulticast() = 0;
    virtual QCoro::Task<> probeFavoriteDevices(std::vector<FavoriteDevice> favourites) = 0;
    virtual QCoro::Task<bool> scanIpRange(QStringList favouriteIps, int port, QString text) = 0;
    virtual QCoro::Task<> legacyScan(QStringList favouriteIps, QString seed, int port,
                                     std::optional<int> parallelism) = 0;
};

struct DiscoveryControllerServices {
    DiscoveryTargets& targets;
    MdnsService& mdns;
    NetworkLogNotifier& networkLog;
    TimeSource& time;
    // Each read at the moment of use.
    std::function<std::optional<ServerState>()> serverState;
    std::function<SettingsState()> settings;
    std::function<std::vector<FavoriteDevice>()> favorites;
    std::function<QStringList()> legacyScanAddresses;
    bool desktop = true;
};

// Decides when and how this device looks for peers: the full smart scan, the quick re-check and
// the restart of multicast and mDNS after the local addresses change.
class DiscoveryController {
public:
    // Lets announcements and mDNS answers arrive before the favourites are probed.
    static constexpr Millis kAnnounceSettle{750};
    // Probes shared out among the subnets swept together on desktop.
    static constexpr int kSweepBudget = 256;
    static constexpr int kMaxSweepParallelism = 85;

    explicit DiscoveryController(DiscoveryControllerServices services);
    ~DiscoveryController();

    // In start-up mode the known-device check and the subnet sweeps are skipped and the
    // announcement is forced; only a configured range is swept.
    QCoro::Task<> smartScan(bool startup = false, bool force = false);
    QCoro::Task<> quickScan();
    // Requests that arrive while a restart runs are served by one further cycle of the same loop;
    // every caller waits for the end of that loop.
    QCoro::Task<> restartDiscovery();

    bool isScanningNow() const;
    int restartRequests() const { return m_restartRequests; }
    bool restartInFlight() const { return m_restartInFlight.has_value(); }

    // The sweep parallelism per seed on desktop.
    static int sweepParallelism(int seedCount);

private:
    using Done = bool;
    QCoro::Task<> smartScanBody(bool startup, bool force);
    QCoro::Task<Done> restartLoop();
    QCoro::Task<> restartCycle();

    DiscoveryControllerServices m_services;
    int m_restartRequests = 0;
    std::optional<SharedTask<Done>> m_restartInFlight;
    // Last, so it ends first: coroutines still in flight stop at their next check.
    Lifetime m_lifetime;
};

// Runs a smart scan with force on and waits for it (pull to refresh).
QCoro::Task<> runForcedSmartScan(DiscoveryController& controller);
// A quick scan unless a smart scan runs.
QCoro::Task<> quickScanIfIdle(DiscoveryController& controller);

} // namespace loomtide
