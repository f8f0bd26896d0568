/*
 * Picks the interfaces used for multicast and decides whether a received datagram came from a
 * directly attached network. One query lists interfaces with their usable IPv4 addresses for
 * sending and joining. The other lists the subnets of a single interface, which the datagram check
 * compares with the sender's address.
 */
#include "network/discovery/multicast_interface.h"

#include <QNetworkInterface>

namespace loomtide {

bool isMulticastInterface(const MulticastInterface& iface)
{
    const QString name = iface.name.toLower();
    if (name.startsWith(QStringLiteral("awdl")) || name.startsWith(QStringLiteral("llw"))) return false;
    return outgoingAddress(iface).has_value();
}

std::optional<QHostAddress> outgoingAddress(const MulticastInterface& iface)
{
    for (const QHostAddress& address : iface.addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) return address;
    }
    return std::nullopt;
}

std::vector<MulticastInterface> systemMulticastInterfaces()
{
    std::vector<MulticastInterface> out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        MulticastInterface item{iface.name(), iface.index(), {}};
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            // Link-local addresses are dropped here, so outgoingAddress cannot choose one from
            // this list; systemInterfaceSubnets keeps them for checking senders.
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal()) continue;
            item.addresses << ip;
        }
        if (!item.addresses.isEmpty()) out.push_back(std::move(item));
    }
    return out;
}

std::vector<Ipv4Subnet> systemInterfaceSubnets(int interfaceIndex)
{
    std::vector<Ipv4Subnet> out;
    const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(interfaceIndex);
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) out.push_back({entry.ip(), entry.prefixLength()});
    }
    return out;
}

namespace {
QHostAddress plainIpv4(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : QHostAddress();
}
} // namespace

bool isLinkDatagram(const QHostAddress& destination, const QHostAddress& source, const QHostAddress& group,
                    const std::vector<Ipv4Subnet>& arrivalSubnets)
{
    if (plainIpv4(destination) != group) return false;
    const QHostAddress from = plainIpv4(source);
    if (from.isNull() || from.isLoopback()) return false;
    for (const Ipv4Subnet& subnet : arrivalSubnets) {
        if (from.isInSubnet(subnet.address, subnet.prefixLength)) return true;
    }
    return false;
}

} // namespace loomtide
