#pragma once

#include "core/store/settings_state.h"
#include "core/util/async.h"
#include "core/util/time_source.h"
#include "network/discovery/multicast_interface.h"
#include "network/discovery/probe_limiter.h"
#include "network/server/rate_limiter.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QNetworkDatagram;
class QUdpSocket;

namespace loomtide {

class MulticastPeerRegistry;
class NetworkLogNotifier;

// What the multicast service reads from the rest of the program, at the moment of use.
struct MulticastServiceDeps {
    TimeSource& time;
    NetworkLogNotifier& log;
    MulticastPeerRegistry& registry;
    std::function<SettingsState()> settings;
    // The running server's port; none while it is stopped.
    std::function<std::optional<int>()> serverPort;
    std::function<QString()> fingerprint;
    std::function<std::vector<MulticastInterface>()> systemInterfaces = systemMulticastInterfaces;
    // Runs after every stop and failed start; nothing to do on desktop.
    std::function<QCoro::Task<>()> platformHook;
    // The bound shared by every probe that someone else can make this device start.
    std::shared_ptr<ProbeLimiter> probes = std::make_shared<ProbeLimiter>();
};

// Announces this device's HTTPS endpoint to the multicast group and listens for the announcements
// of others. Owns its sockets; listener starts and stops run one at a time, sends do not.
class MulticastService : public QObject {
    Q_OBJECT
public:
    // Announcements go out at most this often unless forced.
    static constexpr Millis kAnnouncementInterval{10'000};
    // Between the shots of a burst.
    static constexpr Millis kBurstGap{120};
    static constexpr int kBurstShots = 3;
    // The interface list is read from the system at most this often.
    static constexpr Millis kInterfaceCacheTtl{5'000};
    // Announcements make us open a TLS connection to their source, which anyone on the link can
    // forge: at most this many checks run at once (with the other probes strangers can start),
    // and this many start per window.
    static constexpr int kMaxRunningChecks = ProbeLimiter::kMaxRunning;
    static constexpr int kChecksPerWindow = 32;
    static constexpr Millis kCheckWindow{10'000};
    // Announcements are 49-50 bytes: a longer datagram is skipped by its size, never read whole.
    static constexpr qint64 kMaxDatagramBytes = 512;
    // Lines about datagrams that are ignored (too long, unreadable, an invalid port) per window:
    // this many per source address and this many in all, since sources can be forged.
    static constexpr int kIgnoredLinesPerSource = 3;
    static constexpr int kIgnoredLinesTotal = 20;
    static constexpr Millis kIgnoredLineWindow{60'000};

    explicit MulticastService(MulticastServiceDeps deps, QObject* parent = nullptr);
    ~MulticastService() override;

    // Never fails.
    QCoro::Task<> sendMulticastAnnouncement(bool exit = false, bool burst = false, bool force = false);
    // (Re)starts the listener under the lock; never fails.
    QCoro::Task<> startListener();
    // Whether a listener was running.
    QCoro::Task<bool> stopListener();
    void clearInterfaceCache();
    QCoro::Task<std::vector<MulticastInterface>> interfaces();
    // Chains an operation behind the lock; its result or failure reaches the caller.
    template <typename Fn>
    auto serialized(Fn fn) -> decltype(fn())
    {
        return m_lock.run(std::move(fn));
    }
    QCoro::Task<> runPlatformHook();

    bool isListening() const { return m_listening; }
    std::optional<Millis> lastAnnouncementTime() const { return m_lastAnnouncementTime; }
    // The bound port of the listener, 0 without one.
    quint16 listenerPort() const;

    // One received datagram that came from the link; public so the parse and the decisions can be
    // driven directly.
    QCoro::Task<> handleDatagram(QByteArray payload, QString senderIp);
    // Whether a received datagram is handled at all: sent to the group, from the link it arrived on.
    bool isFromLink(const QNetworkDatagram& datagram);

private:
    struct Bound;
    QCoro::Task<> startListenerLocked();
    QCoro::Task<bool> stopListenerLocked();
    QCoro::Task<std::optional<Bound>> bindAndJoin(const QString& group, int udpPort);
    void onSocketEvent();
    void onListenerError(const QString& error);
    QCoro::Task<> handleDatagramSteps(QByteArray payload, QString senderIp);
    // A diagnostics line about an ignored datagram, within the budget of its source and of all.
    void addIgnoredLine(const QString& senderIp, const QString& line);

    MulticastServiceDeps m_deps;
    bool m_listening = false;
    std::unique_ptr<QUdpSocket> m_socket;
    std::optional<std::vector<MulticastInterface>> m_interfaceCache;
    std::optional<Millis> m_interfaceCacheTime;
    std::optional<Millis> m_lastAnnouncementTime;
    AsyncMutex m_lock;
    RateLimiter m_checkRate;
    // The budget of lines about ignored datagrams in the current window. A source gets an entry
    // only while the total has room, so forged sources cannot grow the map.
    std::optional<Millis> m_ignoredWindowStart;
    std::map<QString, int> m_ignoredLinesBySource;
    int m_ignoredLines = 0;
    bool m_ignoredLinesCut = false;
    // The subnets of the interfaces the listener joined on, by index; read when it starts, which it
    // does again after every network change.
    std::map<int, std::vector<Ipv4Subnet>> m_listenerSubnets;
    // Last, so it ends first: datagram handlers and announcements in flight stop when it does.
    Lifetime m_lifetime;
};

} // namespace loomtide
