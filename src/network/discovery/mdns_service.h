#pragma once

#include "core/util/async.h"
#include "network/discovery/mdns_backend.h"
#include "network/discovery/mdns_device_registry.h"
#include "network/discovery/mdns_fair_line.h"
#include "network/discovery/mdns_shared_run.h"
#include "network/discovery/probe_limiter.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace loomtide {

class NetworkLogNotifier;

// A browsed service's endpoint that proved to be the advertised device.
struct MdnsEndpoint {
    QString ip;
    // The port the verified device reports.
    int port = 0;
    QString fingerprint;
    bool operator==(const MdnsEndpoint&) const = default;
};

struct MdnsServiceDeps {
    std::unique_ptr<MdnsBackend> backend;
    MdnsDeviceRegistry* registry = nullptr;
    NetworkLogNotifier* log = nullptr;
    // Read at the moment of use.
    std::function<QString()> deviceName;
    std::function<QString()> fingerprint;
    std::function<QStringList()> localIps;
    // The bound shared by every probe that someone else can make this device start.
    std::shared_ptr<ProbeLimiter> probes = std::make_shared<ProbeLimiter>();
};

// Advertises this device's peer server over mDNS and browses for peers. A browsed service never
// adds a device by itself: its addresses are handed one by one to the registry to verify.
// None of the four operations fails towards its caller.
class MdnsService {
public:
    static inline const QString kServiceType = QStringLiteral("_corvel-loomtide._tcp");
    // Each resolve holds a connection (and, with Avahi's layer, a thread) until it ends: the
    // others wait in line, taken in turn per announcing host.
    static constexpr int kMaxResolves = 4;

    explicit MdnsService(MdnsServiceDeps deps);
    virtual ~MdnsService();

    virtual QCoro::Task<> advertise(int port);
    virtual QCoro::Task<> stopAdvertising();
    virtual QCoro::Task<> browse();
    virtual QCoro::Task<> stopBrowsing();

    int generation() const { return m_generation; }
    int resolvesRunning() const { return static_cast<int>(m_resolving.size()); }
    int resolvesWaiting() const { return m_resolveLine.size(); }
    int checksWaiting() const { return m_checkLine.size(); }
    const std::map<QString, MdnsEndpoint>& endpoints() const { return m_endpoints; }
    bool isAdvertising() const { return static_cast<bool>(m_broadcast); }
    bool isBrowsing() const { return static_cast<bool>(m_discovery); }

protected:
    // For stand-ins that replace all four operations.
    MdnsService();

private:
    QCoro::Task<> guard(QCoro::Task<> task, QString what);
    QCoro::Task<> advertiseBody(int port);
    QCoro::Task<> browseBody();
    void onBroadcastEvent(const MdnsAdvertisementEvent& event);
    void onDiscoveryEvent(const MdnsBrowseEvent& event, const QString& fingerprint, int generation,
                          const std::weak_ptr<MdnsBrowse>& resolver);
    QCoro::Task<> resolveService(MdnsServiceInfo service, std::weak_ptr<MdnsBrowse> resolver);
    void enqueueResolve(const MdnsServiceInfo& service);
    void resolveEnded(const QString& name);
    void schedulePump();
    void pump();
    QCoro::Task<std::optional<ProbeLimiter::Slot>> checkPlace(QString host, int generation);
    QCoro::Task<> verifyService(MdnsServiceInfo service, QString fingerprint, int generation);
    QCoro::Task<> verifyCandidates(MdnsServiceInfo service, std::optional<QString> txtFingerprint, int generation);
    std::optional<Device> knownEndpoint(const MdnsServiceInfo& service, const std::optional<QString>& fingerprint,
                                        const QStringList& candidates) const;
    void recordEndpoint(const MdnsServiceInfo& service, const std::optional<QString>& txtFingerprint,
                        const Device& device, bool known);
    void onServiceLost(const MdnsServiceInfo& service, int generation);
    void addLine(const QString& line);

    MdnsServiceDeps m_deps;
    std::unique_ptr<MdnsAdvertisement> m_broadcast;
    QString m_broadcastName;
    MdnsSharedRun m_advertiseInFlight;
    std::shared_ptr<MdnsBrowse> m_discovery;
    MdnsSharedRun m_browseInFlight;
    int m_generation = 0;
    std::map<QString, MdnsEndpoint> m_endpoints;
    std::map<QString, MdnsSharedRun> m_verifications;
    std::weak_ptr<MdnsBrowse> m_resolver;
    MdnsFairLine<MdnsServiceInfo> m_resolveLine;
    std::set<QString> m_resolveWaiting;
    std::set<QString> m_resolving;
    // Checks waiting for their place among the stranger probes.
    MdnsFairLine<OneShot<std::optional<ProbeLimiter::Slot>>> m_checkLine;
    bool m_pumpScheduled = false;
    Lifetime m_lifetime;
};

} // namespace loomtide
