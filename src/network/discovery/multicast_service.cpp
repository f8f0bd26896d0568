/*
 * Announces this device by UDP multicast and listens for the announcements of others. Sending uses
 * a short-lived socket per call and tries each usable interface, while listening keeps one socket
 * joined to the group on as many interfaces as accept it. A received datagram passes a size check,
 * a link check, parsing and a rate limit before the registry is asked to verify the endpoint.
 * Several methods suspend, so they hold a lifetime reference and test it before touching members
 * again. Failures end up as log lines instead of reaching the caller.
 */
#include "network/discovery/multicast_service.h"

#include "core/util/log.h"
#include "core/util/network_log_notifier.h"
#include "network/discovery/multicast_datagram.h"
#include "network/discovery/multicast_peer_registry.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace loomtide {

namespace {
Logger logger()
{
    return Logger::get(QStringLiteral("Multicast"));
}

// Reads errno, so it has to be called right after the failed system call, before anything else can
// overwrite it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QHostAddress parseGroup(const QString& group)
{
    QHostAddress address;
    if (!address.setAddress(group) || address.protocol() != QAbstractSocket::IPv4Protocol)
        throw Error(QStringLiteral("Invalid multicast group address: %1").arg(group));
    return address;
}

// Without a multicast port of its own, the group uses the same number as the general port setting.
int udpPortOf(const SettingsState& settings)
{
    return settings.multicastPort.value_or(settings.port);
}

void setIntOption(QUdpSocket& socket, int option, int value)
{
    // Plain int for both options: Linux accepts int or byte, other systems want what they want.
    const int fd = static_cast<int>(socket.socketDescriptor());
    if (::setsockopt(fd, IPPROTO_IP, option, &value, sizeof(value)) != 0) throw Error(systemError());
}

// Announcements stay on this host's links and never echo back to ourselves.
void setLoopbackOffAndHopLimit(QUdpSocket& socket)
{
    setIntOption(socket, IP_MULTICAST_LOOP, 0);
    setIntOption(socket, IP_MULTICAST_TTL, 1);
}

// Port 0 lets the system choose a free port, which is enough for sending. Binding also creates the
// descriptor that the raw socket options need, so it must come before them. The share and reuse
// flags let other sockets use the listener's port as well.
void bindSocket(QUdpSocket& socket, quint16 port)
{
    if (!socket.bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        throw Error(socket.errorString());
}

// By index rather than by address: Qt joins on the interface's first IPv4 entry, which may be link-local.
void joinGroup(QUdpSocket& socket, const QString& group, int interfaceIndex)
{
    const QHostAddress groupAddress = parseGroup(group);
    ip_mreqn request{};
    // toIPv4Address gives host byte order, while the socket structures expect network byte order.
    request.imr_multiaddr.s_addr = htonl(groupAddress.toIPv4Address());
    request.imr_address.s_addr = htonl(INADDR_ANY);
    request.imr_ifindex = interfaceIndex;
    const int fd = static_cast<int>(socket.socketDescriptor());
    if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof(request)) != 0) throw Error(systemError());
}

// Qt's setMulticastInterface picks the interface's first IPv4 entry; the address is set by hand.
void setOutgoingAddress(QUdpSocket& socket, const QHostAddress& address)
{
    in_addr value{};
    value.s_addr = htonl(address.toIPv4Address());
    const int fd = static_cast<int>(socket.socketDescriptor());
    if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &value, sizeof(value)) != 0) throw Error(systemError());
}

// An error throws, whereas a short write only returns false; the caller then does not count that
// path as reached.
bool sendAll(QUdpSocket& socket, const QByteArray& datagram, const QHostAddress& group, quint16 port)
{
    const qint64 written = socket.writeDatagram(datagram, group, port);
    if (written < 0) throw Error(socket.errorString());
    return written == datagram.size();
}

QString senderText(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}
} // namespace

// What bindAndJoin hands over to startListenerLocked. The count, names and subnets cover only
// interfaces whose join succeeded.
struct MulticastService::Bound {
    int count = 0;
    QStringList names;
    // Keyed by interface index, which is how isFromLink looks up the arrival interface of a
    // datagram.
    std::map<int, std::vector<Ipv4Subnet>> subnets;
    std::unique_ptr<QUdpSocket> socket;
};

// m_checkRate takes its clock from m_deps, not from the parameter, which has been moved from by
// then. This requires m_deps to be initialized before m_checkRate.
MulticastService::MulticastService(MulticastServiceDeps deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_checkRate(kChecksPerWindow, kCheckWindow, m_deps.time)
{}

MulticastService::~MulticastService() = default;

quint16 MulticastService::listenerPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

QCoro::Task<> MulticastService::runPlatformHook()
{
    if (m_deps.platformHook) co_await m_deps.platformHook();
}

// Makes the next call of interfaces() ask the system again, even if the cached list has not
// expired.
void MulticastService::clearInterfaceCache()
{
    m_interfaceCache.reset();
    m_interfaceCacheTime.reset();
}

// Tests a datagram against the subnets recorded when the listener joined. The group is read from
// the settings for each datagram, so after a change of group, datagrams sent to the previously
// joined one no longer pass. An arrival interface that was not joined has no entry, and its
// datagrams are refused.
bool MulticastService::isFromLink(const QNetworkDatagram& datagram)
{
    QHostAddress group;
    if (!group.setAddress(m_deps.settings().multicastGroup)) return false;
    const auto subnets = m_listenerSubnets.find(static_cast<int>(datagram.interfaceIndex()));
    if (subnets == m_listenerSubnets.end()) return false;
    return isLinkDatagram(datagram.destinationAddress(), datagram.senderAddress(), group, subnets->second);
}

// Returns the usable interfaces, asking the system again once the cached list reaches its age
// limit. An empty result is cached too, so a newly connected interface may go unnoticed until the
// list expires or clearInterfaceCache is called.
QCoro::Task<std::vector<MulticastInterface>> MulticastService::interfaces()
{
    const Millis now = m_deps.time.now();
    if (m_interfaceCache && m_interfaceCacheTime && now - *m_interfaceCacheTime < kInterfaceCacheTtl) {
        // A copy: QCoro's co_return of a non-const lvalue moves from it, which would empty the cache.
        std::vector<MulticastInterface> cached = *m_interfaceCache;
        co_return cached;
    }
    std::vector<MulticastInterface> usable;
    for (auto& iface : m_deps.systemInterfaces()) {
        if (isMulticastInterface(iface)) usable.push_back(std::move(iface));
    }
    // Copied rather than moved, because the same list is still to be returned.
    m_interfaceCache = usable;
    m_interfaceCacheTime = now;
    co_return usable;
}

// An exit announcement skips all three conditions below, so it can go out when discovery is off or
// the server has stopped. For other announcements, force lifts only the minimum interval;
// discovery must still be active and the server must have a port.
QCoro::Task<> MulticastService::sendMulticastAnnouncement(bool exit, bool burst, bool force)
{
    if (!exit) {
        if (!m_deps.registry.isDiscoverable()) co_return;
        if (!m_deps.serverPort()) co_return;
        if (!force && m_lastAnnouncementTime && m_deps.time.now() - *m_lastAnnouncementTime < kAnnouncementInterval)
            co_return;
    }
    QUdpSocket socket;
    std::optional<QString> failure;
    try {
        // A local copy keeps the group and port the same for every shot and for the final log
        // line, even if the settings change while this coroutine is suspended.
        const SettingsState settings = m_deps.settings();
        // The fallback matters only for an exit, which carries no port; other announcements have
        // already returned if there is no server port.
        const int tcpPort = m_deps.serverPort().value_or(settings.port);
        bindSocket(socket, 0);
        setLoopbackOffAndHopLimit(socket);
        const QString fingerprint = m_deps.fingerprint();
        const QByteArray datagram = exit ? buildExitAnnouncement(fingerprint) : buildAnnouncement(fingerprint, tcpPort);
        const QHostAddress group = parseGroup(settings.multicastGroup);
        const auto udpPort = static_cast<quint16>(udpPortOf(settings));
        // An exit is sent once, whatever burst says.
        const int shots = (exit || !burst) ? 1 : kBurstShots;

        // This object may be destroyed during any of the waits below. The reference is taken
        // beforehand and checked after each one, before members are used.
        const LifetimeRef alive = m_lifetime.ref();
        std::vector<MulticastInterface> usable = co_await interfaces();
        if (!alive) co_return;
        QStringList paths;
        // Repeated shots name the same interface again; a burst over eth0 and wlan0 is logged as
        // "eth0, wlan0", with each name once.
        auto addPath = [&paths](const QString& path) {
            if (!paths.contains(path)) paths << path;
        };
        // Set before the first shot, so an unforced call arriving during the gaps of a burst is
        // already held back. An earlier failure, such as an invalid group address, leaves the old
        // time in place and does not delay the next attempt.
        if (!exit) m_lastAnnouncementTime = m_deps.time.now();

        for (int shot = 0; shot < shots; ++shot) {
            bool through = false;
            for (const MulticastInterface& iface : usable) {
                // Caught per interface, so one that has just gone down does not keep the datagram
                // from the others.
                try {
                    // The dereference relies on interfaces() returning only entries accepted by
                    // isMulticastInterface, which requires an outgoing address.
                    setOutgoingAddress(socket, *outgoingAddress(iface));
                    if (sendAll(socket, datagram, group, udpPort)) {
                        addPath(iface.name);
                        through = true;
                    }
                } catch (const std::exception& e) {
                    logger().warning(QStringLiteral("Failed to send multicast on %1").arg(iface.name), errorText(e));
                }
            }
            // Nothing went out on any interface: leave it to the routing table. Without a multicast
            // route that fails too, which the path text shows as "no interface".
            if (!through) {
                try {
                    if (sendAll(socket, datagram, group, udpPort)) addPath(QStringLiteral("default route"));
                } catch (const std::exception&) {
                }
            }
            // The pause falls between shots only: three shots would have two gaps, and a single
            // shot none.
            if (shot + 1 < shots) {
                co_await m_deps.time.sleep(kBurstGap);
                if (!alive) co_return;
            }
        }

        const QString via = paths.isEmpty() ? QStringLiteral("no interface") : paths.join(QStringLiteral(", "));
        if (exit) {
            m_deps.log.add(QStringLiteral("[UDP] Exit announcement to %1:%2 via %3")
                               .arg(settings.multicastGroup, QString::number(udpPort), via));
        } else {
            m_deps.log.add(QStringLiteral("[UDP] Announcement to %1:%2; TCP endpoint %3 via %4")
                               .arg(settings.multicastGroup, QString::number(udpPort), QString::number(tcpPort), via));
        }
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure) {
        logger().warning(QStringLiteral("Failed to send multicast announcement"), *failure);
        m_deps.log.add(QStringLiteral("[UDP] Announcement failed: ") + *failure);
    }
    socket.close();
}

// Starting and stopping both go through serialized. The Locked methods call each other directly
// because they already run inside it.
QCoro::Task<> MulticastService::startListener()
{
    co_await serialized([this] { return startListenerLocked(); });
}

QCoro::Task<bool> MulticastService::stopListener()
{
    const bool wasRunning = co_await serialized([this] { return stopListenerLocked(); });
    co_return wasRunning;
}

// Returns whether a listener existed, which a restart uses for its log text. The socket is taken
// out of m_socket before it is closed, so from then on listenerPort gives 0 and onSocketEvent
// returns at once.
QCoro::Task<bool> MulticastService::stopListenerLocked()
{
    const bool wasRunning = m_listening || m_socket;
    std::unique_ptr<QUdpSocket> old = std::move(m_socket);
    m_listening = false;
    if (old) {
        // Cuts the readyRead and errorOccurred connections first, so closing cannot call back into
        // this object.
        old->disconnect(this);
        old->close();
        // Signals already queued for it must not reach a deleted object.
        old.release()->deleteLater();
    }
    co_await runPlatformHook();
    co_return wasRunning;
}

// Returns no value when the setup fails, having logged the reason. Joining no interface is not
// such a failure: the result then has a socket and a count of 0. The group is held by reference
// across a suspension, so the caller must keep its string alive until the await ends.
QCoro::Task<std::optional<MulticastService::Bound>> MulticastService::bindAndJoin(const QString& group, int udpPort)
{
    auto socket = std::make_unique<QUdpSocket>();
    std::optional<QString> failure;
    Bound bound;
    try {
        bindSocket(*socket, static_cast<quint16>(udpPort));
        std::vector<MulticastInterface> usable = co_await interfaces();
        for (const MulticastInterface& iface : usable) {
            // A refused join loses only this interface. Subnets, name and count are recorded after
            // the join, so they never describe an interface that was not joined.
            try {
                joinGroup(*socket, group, iface.index);
                bound.subnets[iface.index] = systemInterfaceSubnets(iface.index);
                bound.names << iface.name;
                ++bound.count;
            } catch (const std::exception& e) {
                logger().warning(QStringLiteral("Failed to join multicast on %1").arg(iface.name), errorText(e));
            }
        }
        if (bound.count == 0)
            logger().warning(QStringLiteral("No network interfaces joined multicast group %1").arg(group));
        setLoopbackOffAndHopLimit(*socket);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure) {
        socket->close();
        logger().warning(QStringLiteral("Failed to bind socket"), *failure);
        co_return std::nullopt;
    }
    bound.socket = std::move(socket);
    co_return std::optional<Bound>(std::move(bound));
}

// Replaces any running listener with a new one built from the current settings. If discovery is
// off it returns before stopping anything, so an existing listener is left as it was.
QCoro::Task<> MulticastService::startListenerLocked()
{
    if (!m_deps.registry.isDiscoverable()) co_return;
    const LifetimeRef alive = m_lifetime.ref();
    const bool wasRunning = co_await stopListenerLocked();
    if (!alive) co_return;

    std::unique_ptr<QUdpSocket> socket;
    std::optional<QString> failure;
    try {
        const SettingsState settings = m_deps.settings();
        const int udpPort = udpPortOf(settings);
        std::optional<Bound> bound = co_await bindAndJoin(settings.multicastGroup, udpPort);
        if (!alive) co_return;
        // bindAndJoin has already logged the reason. The old listener is gone by now, so none is
        // running after this return.
        if (!bound) {
            co_await runPlatformHook();
            co_return;
        }
        socket = std::move(bound->socket);
        // With no interface joined the hook runs, yet the socket is still installed below and the
        // log line says "no interface".
        if (bound->count == 0) co_await runPlatformHook();
        if (!alive) co_return;

        QUdpSocket* raw = socket.get();
        connect(raw, &QUdpSocket::readyRead, this, [this] { onSocketEvent(); });
        // The socket pointer is compared with m_socket, so an error from a socket that is not the
        // current listener is not reported as a listener failure.
        connect(raw, &QUdpSocket::errorOccurred, this, [this, raw] {
            if (raw == m_socket.get()) onListenerError(raw->errorString());
        });
        m_socket = std::move(socket);
        // Replaced together with the socket, so isFromLink judges datagrams by the interfaces this
        // socket joined.
        m_listenerSubnets = std::move(bound->subnets);
        m_listening = true;

        const QString via =
            bound->names.isEmpty() ? QStringLiteral("no interface") : bound->names.join(QStringLiteral(", "));
        m_deps.log.add(QStringLiteral("[UDP] %1 multicast listener on %2 via %3")
                           .arg(wasRunning ? QStringLiteral("Restarting") : QStringLiteral("Starting"))
                           .arg(udpPort)
                           .arg(via));
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // Handled after the catch block because C++ does not allow co_await inside a handler.
    if (failure) {
        if (socket) socket->close();
        co_await runPlatformHook();
        logger().warning(QStringLiteral("Failed to start multicast listener"), *failure);
        m_deps.log.add(QStringLiteral("[UDP] Listener startup failed: ") + *failure);
    }
}

// Reads until nothing is pending, since Qt does not signal readyRead again while a datagram is
// left unread. The raw pointer stays usable if the listener is replaced during the loop, because
// stopListenerLocked deletes the old socket through deleteLater.
void MulticastService::onSocketEvent()
{
    QUdpSocket* socket = m_socket.get();
    if (!socket) return;
    while (socket->hasPendingDatagrams()) {
        const qint64 size = socket->pendingDatagramSize();
        if (size > kMaxDatagramBytes) {
            // Read into no buffer: the kernel drops the payload, only the addresses are kept.
            const QNetworkDatagram skipped = socket->receiveDatagram(0);
            if (!skipped.isValid()) {
                if (socket == m_socket.get())
                    logger().warning(QStringLiteral("Failed to read multicast datagram"), socket->errorString());
                // Stops instead of retrying, as a read that keeps failing would otherwise hold the
                // event loop here.
                break;
            }
            // Datagrams from outside the link are dropped without a line, so they cannot use up
            // the allowance of ignored-datagram lines.
            if (!isFromLink(skipped)) continue;
            const QString sender = senderText(skipped.senderAddress());
            addIgnoredLine(sender,
                           QStringLiteral("[UDP] Ignored a datagram of %1 bytes from %2").arg(size).arg(sender));
            continue;
        }
        // The size was checked above, so the payload fits and is not cut off.
        const QNetworkDatagram datagram = socket->receiveDatagram(kMaxDatagramBytes);
        if (!datagram.isValid()) {
            if (socket == m_socket.get())
                logger().warning(QStringLiteral("Failed to read multicast datagram"), socket->errorString());
            break;
        }
        if (!isFromLink(datagram)) continue;
        startDetached(handleDatagram(datagram.data(), senderText(datagram.senderAddress())),
                      QStringLiteral("multicast datagram"), logger());
    }
}

void MulticastService::onListenerError(const QString& error)
{
    logger().warning(QStringLiteral("Multicast listener failed"), error);
    m_deps.log.add(QStringLiteral("[UDP] Listener failed: ") + error);
}

// Turns an exception from the steps, such as malformed UTF-8, into a limited log line. The payload
// and address are taken by value because the coroutine can outlive the read loop that started it.
QCoro::Task<> MulticastService::handleDatagram(QByteArray payload, QString senderIp)
{
    const LifetimeRef alive = m_lifetime.ref();
    std::optional<QString> failure;
    try {
        co_await handleDatagramSteps(std::move(payload), senderIp);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!alive) co_return;
    if (failure) addIgnoredLine(senderIp, QStringLiteral("[UDP] ") + *failure);
}

// Limits log lines per sender and in total within a time window. The first line over either limit
// is replaced by one general notice, and later ones are dropped silently until the window
// restarts. A sender at its own limit does not stop others from being logged while the total still
// has room.
void MulticastService::addIgnoredLine(const QString& senderIp, const QString& line)
{
    const Millis now = m_deps.time.now();
    // The window starts with the first ignored datagram after the previous one ran out, not at
    // fixed clock times.
    if (!m_ignoredWindowStart || now - *m_ignoredWindowStart >= kIgnoredLineWindow) {
        m_ignoredWindowStart = now;
        m_ignoredLinesBySource.clear();
        m_ignoredLines = 0;
        m_ignoredLinesCut = false;
    }
    if (m_ignoredLines < kIgnoredLinesTotal) {
        // Entries are created only while the total has room, which keeps the map from growing with
        // the number of sender addresses.
        int& fromSource = m_ignoredLinesBySource[senderIp];
        if (fromSource < kIgnoredLinesPerSource) {
            ++fromSource;
            ++m_ignoredLines;
            m_deps.log.add(line);
            return;
        }
    }
    if (m_ignoredLinesCut) return;
    m_ignoredLinesCut = true;
    m_deps.log.add(QStringLiteral("[UDP] Too many ignored datagrams; not logging some"));
}

// Parsing comes before the discovery check, so malformed UTF-8 is reported even while discovery is
// off. Exceptions are left to handleDatagram.
QCoro::Task<> MulticastService::handleDatagramSteps(QByteArray payload, QString ip)
{
    const std::optional<MulticastDatagram> datagram = parseMulticastDatagram(payload, m_deps.fingerprint());
    if (!datagram) co_return;
    if (!m_deps.registry.isDiscoverable() || !m_deps.serverPort()) co_return;
    switch (datagram->kind) {
    case MulticastDatagram::Kind::exit:
        // The announced fingerprint goes along with the address, so an exit naming a different
        // device than the one listed there removes nothing.
        if (m_deps.registry.removeDeviceByIp(ip, datagram->fingerprint))
            m_deps.log.add(QStringLiteral("[UDP] Exit announcement from %1").arg(ip));
        co_return;
    case MulticastDatagram::Kind::announcement: {
        // A refused check costs no token; the first refusal of a run of them says so once.
        const std::optional<ProbeLimiter::Slot> slot = m_deps.probes->tryAcquire(
            ProbeKind::multicast,
            [this] {
                logger().warning(QStringLiteral("Too many multicast announcements; ignoring some"));
                m_deps.log.add(QStringLiteral("[UDP] Too many announcements; ignoring some"));
            },
            [this] { return m_checkRate.tryAcquire(QString()); });
        if (!slot) co_return;
        m_deps.log.add(QStringLiteral("[UDP] Announcement from %1; TCP endpoint %1:%2").arg(ip).arg(datagram->port));
        // Noted before the check, so the announcement counts as seen even if the endpoint cannot
        // be verified.
        m_deps.registry.markSeen(datagram->fingerprint, PresenceSource::udp);
        // The address is that of the actual sender; only the port and fingerprint come from the
        // payload. The registry takes care of listing the device, so the result is not needed. No
        // member is touched after this wait, which is why no lifetime check follows.
        std::optional<Device> verified =
            co_await m_deps.registry.verifyEndpoint(ip, datagram->port, datagram->fingerprint);
        (void)verified;
        co_return;
    }
    // Takes no probe slot, since nothing is contacted; the ignored-line limits alone bound the
    // logging.
    case MulticastDatagram::Kind::invalidPort:
        addIgnoredLine(
            ip, QStringLiteral("[UDP] Announcement from %1 with invalid TCP port %2").arg(ip, datagram->portText));
        co_return;
    }
}

} // namespace loomtide
