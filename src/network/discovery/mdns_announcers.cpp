/*
 * Listens to mDNS traffic and remembers which IPv4 address last announced each instance of one
 * service type. A datagram goes from readAll() through take() to the packet parser, and the names
 * found there become keys of the host table. The parser treats packets as untrusted input: each
 * read is preceded by a bounds check, and names have limits on length and pointer jumps. start()
 * must succeed before anything is heard, though take() also works without a socket.
 */
#include "network/discovery/mdns_announcers.h"

#include "core/util/log.h"
#include "network/discovery/network_addresses.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <algorithm>

#include <netinet/in.h>
#include <sys/socket.h>

namespace loomtide {

namespace {

constexpr quint16 kMdnsPort = 5353;
constexpr quint32 kMdnsGroup = (224u << 24) | 251u;
constexpr quint16 kTypePtr = 12;
// A packet holds far fewer records than this; more are not read.
constexpr int kMaxRecords = 512;

// Reads a DNS name at pos (pointers followed, at most 255 bytes and 64 jumps); the labels, and the
// position after the name in place; false when malformed.
bool readName(const QByteArray& packet, int pos, QList<QByteArray>& labels, int& after)
{
    // Callers may pass one variable as both pos and after, because pos is a copy. After a failure,
    // after is not usable.
    labels.clear();
    after = -1;
    int length = 0;
    // Pointers can form a circle; the jump limit ends it, while the length limit bounds the plain
    // labels.
    for (int jumps = 0; jumps < 64;) {
        if (pos >= packet.size()) return false;
        const auto size = static_cast<quint8>(packet[pos]);
        if (size == 0) {
            if (after < 0) after = pos + 1;
            return true;
        }
        if ((size & 0xC0) == 0xC0) {
            if (pos + 1 >= packet.size()) return false;
            // Only the first pointer decides where the name ends in its record. Bytes C0 0C at
            // position 40 give after 42, and reading goes on at 12; later jumps no longer change
            // after.
            if (after < 0) after = pos + 2;
            pos = ((size & 0x3F) << 8) | static_cast<quint8>(packet[pos + 1]);
            ++jumps;
            continue;
        }
        // The top bits 01 and 10 mark neither a plain label nor a pointer.
        if ((size & 0xC0) != 0 || pos + 1 + size > packet.size()) return false;
        length += size + 1;
        if (length > 255) return false;
        labels << packet.mid(pos + 1, size);
        pos += 1 + size;
    }
    return false;
}

// Big-endian: bytes 14 E9 give 5353. Nothing is checked here, so the caller must know that pos + 1
// lies inside the packet.
quint16 read16(const QByteArray& packet, int pos)
{
    return static_cast<quint16>((static_cast<quint8>(packet[pos]) << 8) | static_cast<quint8>(packet[pos + 1]));
}

// Only labels is folded to lower case, so wanted must be in lower case already. from skips leading
// labels, such as the instance name in a PTR target.
bool sameLabels(const QList<QByteArray>& labels, int from, const QList<QByteArray>& wanted)
{
    if (labels.size() - from != wanted.size()) return false;
    for (int i = 0; i < wanted.size(); ++i)
        if (labels[from + i].toLower() != wanted[i]) return false;
    return true;
}

} // namespace

QStringList mdnsAnnouncedInstances(const QByteArray& packet, const QString& serviceType)
{
    QStringList out;
    // The header takes 12 bytes, and the top bit of byte 2 is set only in responses.
    if (packet.size() < 12 || !(static_cast<quint8>(packet[2]) & 0x80)) return out;
    QList<QByteArray> type;
    for (const QString& label : (serviceType + QStringLiteral(".local")).split(QLatin1Char('.')))
        type << label.toUtf8().toLower();
    const int questions = read16(packet, 4);
    // Answer, authority and additional records are read as one run. The sum is made in int, so
    // three 16-bit counts cannot overflow it.
    const int records = std::min(read16(packet, 6) + read16(packet, 8) + read16(packet, 10), kMaxRecords);
    int pos = 12;
    QList<QByteArray> labels;
    for (int i = 0; i < questions; ++i) {
        if (!readName(packet, pos, labels, pos) || pos + 4 > packet.size()) return out;
        // Skips the question's type and class, two bytes each.
        pos += 4;
    }
    for (int i = 0; i < records; ++i) {
        if (!readName(packet, pos, labels, pos) || pos + 10 > packet.size()) return out;
        const quint16 recordType = read16(packet, pos);
        const int dataLength = read16(packet, pos + 8);
        const int data = pos + 10;
        if (data + dataLength > packet.size()) return out;
        // Moved on before the filters below, so a skipped record still leaves pos at the next one.
        pos = data + dataLength;
        if (recordType != kTypePtr || !sameLabels(labels, 0, type)) continue;
        QList<QByteArray> target;
        int end = 0;
        // The target is read against the whole packet because its pointers count from the packet's
        // start. For type "_x._tcp", the target "Desk._x._tcp.local" passes and yields "Desk".
        if (!readName(packet, data, target, end) || target.isEmpty() || !sameLabels(target, 1, type)) continue;
        out << QString::fromUtf8(target[0]);
    }
    return out;
}

MdnsAnnouncers::MdnsAnnouncers(QString serviceType, QObject* parent)
    : QObject(parent), m_serviceType(std::move(serviceType))
{}

// Defined here because the header only declares QUdpSocket, and the unique_ptr needs the complete
// type to delete it.
MdnsAnnouncers::~MdnsAnnouncers() = default;

bool MdnsAnnouncers::start()
{
    auto socket = std::make_unique<QUdpSocket>();
    // Shared with the system's responder, which holds the same port.
    if (!socket->bind(QHostAddress::AnyIPv4, kMdnsPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        return false;
    const int fd = static_cast<int>(socket->socketDescriptor());
    int joined = 0;
    for (const QNetworkInterface& entry : QNetworkInterface::allInterfaces()) {
        const auto flags = entry.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::CanMulticast) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        // The index selects the interface, so the group is joined once on each suitable one, not
        // just on the system's default.
        ip_mreqn request{};
        request.imr_multiaddr.s_addr = htonl(kMdnsGroup);
        request.imr_address.s_addr = htonl(INADDR_ANY);
        request.imr_ifindex = entry.index();
        if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof(request)) == 0) ++joined;
    }
    // The local socket closes on this return, and m_socket keeps its earlier value.
    if (joined == 0) return false;
    // A burst of announcements must not be lost while the event loop is busy elsewhere.
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 << 20);
    connect(socket.get(), &QUdpSocket::readyRead, this, [this] { readAll(); });
    m_socket = std::move(socket);
    return true;
}

void MdnsAnnouncers::readAll()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(9000);
        bool isV4 = false;
        const quint32 v4 = datagram.senderAddress().toIPv4Address(&isV4);
        // mDNS responses are sent from port 5353; datagrams from other ports are dropped unparsed.
        if (!isV4 || datagram.senderPort() != kMdnsPort) continue;
        take(datagram.data(), QHostAddress(v4).toString());
    }
}

void MdnsAnnouncers::take(const QByteArray& packet, const QString& sender)
{
    const QStringList instances = mdnsAnnouncedInstances(packet, m_serviceType);
    if (instances.isEmpty() || !canonicalIpv4(sender)) return;
    // The sum counts names already in the table as new. With 8190 held, a packet of 3 empties the
    // table first, and then only those 3 are known.
    if (m_hosts.size() + instances.size() > kMaxNames) m_hosts.clear();
    for (const QString& instance : instances)
        m_hosts.insert(instance, sender);
}

} // namespace loomtide
