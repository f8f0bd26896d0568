#pragma once

#include "core/model/device.h"
#include "core/model/nearby_devices_state.h"
#include "core/model/server_state.h"
#include "core/util/async.h"
#include "core/util/network_log_notifier.h"
#include "core/util/shared_task.h"
#include "core/util/state_notifier.h"
#include "core/util/task_pool.h"
#include "core/util/time_source.h"
#include "network/discovery/check_pacer.h"
#include "network/discovery/mdns_device_registry.h"
#include "network/discovery/multicast_peer_registry.h"
#include "network/discovery/presence_source.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace loomtide {

class ActiveSendSessions;
class DiscoveryRequests;
class FavoritesNotifier;

// When a peer was last heard of and how its heartbeat checks went.
struct PresenceRecord {
    std::optional<Millis> lastSuccess;
    std::optional<Millis> lastSeenUdp;
    std::optional<Millis> lastSeenMdns;
    // When the last heartbeat check started, or the last success.
    std::optional<Millis> lastCheck;
    // Heartbeat checks failed in a row.
    int failedChecks = 0;

    // The later of the two announcement times; mDNS wins a tie.
    std::optional<Millis> lastAnnouncement() const;
    // Announced within the last 300 s (inclusive).
    bool recentlyAnnounced(Millis now) const;
};

// What the registry reads from the rest of the program.
struct NearbyDevicesServices {
    TimeSource& time;
    NetworkLogNotifier& networkLog;
    DiscoveryRequests& discovery;
    FavoritesNotifier& favorites;
    ActiveSendSessions& sendSessions;
    // The running server; none while it is stopped.
    std::function<std::optional<ServerState>()> serverState;
    // Probe parallelism is higher on desktop.
    bool desktop = true;
};

// The registry of peers seen on the local network, kept true over time: a periodic heartbeat
// probes the peers that are due and drops those that stop answering or go quiet, and a quick check
// re-probes every known peer at once. Every discovery path ends here.
class NearbyDevicesNotifier : public StateNotifier<NearbyDevicesState>,
                              public MulticastPeerRegistry,
                              public MdnsDeviceRegistry {
public:
    static constexpr Millis kHeartbeatPeriod{15'000};
    static constexpr Millis kPendingDebounce{2'000};
    // A device not heard of for longer than this is stale.
    static constexpr Millis kStaleAfter{600'000};
    // An announcement this recent makes a device "recently announced".
    static constexpr Millis kRecentAnnouncement{300'000};
    static constexpr Millis kCheckInterval{30'000};
    // Recently announced devices prove themselves by announcing, so they are probed less often.
    static constexpr Millis kAnnouncedCheckInterval{180'000};
    static constexpr Millis kPresencePruneInterval{30'000};
    static constexpr Millis kQuickCheckInterval{20'000};
    // How fast checks begin: a few TLS connections set up per tick keep each turn of the loop short.
    static constexpr int kChecksPerTick = 4;
    static constexpr Millis kCheckTick{8};
    // A second hello to the same endpoint within this time answers from the registry.
    static constexpr Millis kEndpointCacheTtl{5'000};

    explicit NearbyDevicesNotifier(NearbyDevicesServices services, QObject* parent = nullptr);
    ~NearbyDevicesNotifier() override;

    bool isDiscoverable() const override { return state().discoverable; }

    // Records a successful contact and adds, moves or updates the device.
    virtual void upsertDevice(const Device& device);
    // True when a device was removed; with an expected fingerprint that does not match it stays.
    bool removeDeviceByIp(const QString& ip, const std::optional<QString>& expected = std::nullopt) override;
    // Records an announcement; an empty fingerprint does nothing.
    void markSeen(const QString& fingerprint, PresenceSource source) override;
    // A verified mDNS service.
    void markSeen(const QString& fingerprint) override { markSeen(fingerprint, PresenceSource::mdns); }
    // Marks the device whose mDNS service went away for a prompt check.
    void onMdnsServiceLost(const QString& fingerprint, const QString& ip, int port) override;
    std::optional<Device> deviceByFingerprint(const std::optional<QString>& fingerprint) const override;

    // Proves an announced endpoint with hello; concurrent calls for one endpoint share one request.
    QCoro::Task<std::optional<Device>> verifyEndpoint(QString ip, int port, std::optional<QString> expected) override;
    // An info request; on success the paired device's address follows. Does not add the device.
    QCoro::Task<std::optional<Device>> requestDevice(QString ip, int port,
                                                     std::optional<QString> expected = std::nullopt);
    // False (and removed) when the device no longer answers, true (and updated) otherwise.
    QCoro::Task<bool> refreshDevice(Device device);
    // A peer that announced itself in an info request.
    virtual QCoro::Task<> addAnnouncedPeer(QString ip, int port, std::optional<QString> fingerprint);
    // The quick check of every known device; at most once per 20 s unless forced.
    QCoro::Task<> checkKnownDevices(bool force = false) override;

    // Starts a heartbeat pass now, or schedules one when a pass runs.
    void runHeartbeat();
    void clearDevices();
    void setScanningNow(bool scanning);
    // Fingerprints of the peers in a transfer right now; they are never probed or pruned.
    std::set<QString> busyFingerprints() const;
    // Cancels both timers and stops every scan runner.
    void dispose();

    // The latest /24 sweep runner per seed address.
    std::map<QString, std::shared_ptr<TaskPool<std::optional<Device>>>>& scanRunners() { return m_scanRunners; }
    // For diagnostics and tests.
    std::optional<PresenceRecord> presenceOf(const QString& fingerprint) const;
    const std::set<QString>& pendingChecks() const { return m_pendingChecks; }
    std::size_t endpointCheckCount() const { return m_lastCheckByEndpoint.size(); }
    bool heartbeatRunning() const { return m_heartbeat && !m_heartbeat->isDone(); }
    bool quickCheckRunning() const { return m_quickCheck && !m_quickCheck->isDone(); }

private:
    // QCoro cannot carry std::monostate; the value means nothing.
    using Done = bool;
    struct CheckResult {
        Device device;
        QString ip;
        std::optional<Device> answer;
    };

    PresenceRecord& recordOf(const QString& fingerprint);
    const Device* deviceAt(const QString& ip) const;
    bool isCanonicalAddress(const QString& ip);
    bool isStale(const Device& device, Millis now) const;
    std::optional<Millis> lastSeen(const Device& device, Millis now) const;
    bool needsHeartbeat(const Device& device, Millis now) const;
    void clearPendingCheck(const QString& fingerprint);
    void scheduleHeartbeat();
    void prunePresenceRecords(Millis now);
    void prunePresenceRecordsThrottled(Millis now);
    void pruneStaleDevices();
    void onHeartbeatResult(const Device& device, const QString& ip, const std::optional<Device>& result);
    std::optional<Device> checkCachedFingerprint(const Device* device, const std::optional<QString>& expected);
    void setDevices(OrderedMap<QString, Device> devices);

    QCoro::Task<Done> heartbeatPass();
    QCoro::Task<> afterHeartbeat(SharedTask<Done> pass);
    QCoro::Task<Done> quickCheckBody();
    QCoro::Task<CheckResult> checkAddress(Device device);
    QCoro::Task<std::optional<Device>> sendHelloTo(QString ip, int port, std::optional<QString> expected);
    QCoro::Task<> updateFavoriteAddress(const Device& device);

    NearbyDevicesServices m_services;
    std::map<QString, SharedTask<std::optional<Device>>> m_inFlightChecks;
    std::map<QString, Millis> m_lastCheckByEndpoint;
    std::map<QString, Millis> m_lastSeenByIp;
    std::map<QString, PresenceRecord> m_presenceByFingerprint;
    std::set<QString> m_pendingChecks;
    std::map<QString, std::shared_ptr<TaskPool<std::optional<Device>>>> m_scanRunners;
    std::optional<SharedTask<Done>> m_quickCheck;
    std::optional<SharedTask<Done>> m_heartbeat;
    std::optional<Millis> m_lastQuickCheck;
    std::optional<Millis> m_lastPresencePrune;
    std::optional<TimerHandle> m_heartbeatTimer;
    std::optional<TimerHandle> m_debounceTimer;
    // Checks begin a few per tick: their TLS set-up runs on the event loop.
    CheckPacer m_checkPacer{kChecksPerTick, kCheckTick};
    // Last, so it ends first: coroutines still in flight stop at their next check.
    Lifetime m_lifetime;
};

} // namespace loomtide
