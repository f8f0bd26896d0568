#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace loomtide {

// One network interface with its IPv4 addresses (loopback and link-local left out).
struct MulticastInterface {
    QString name;
    int index = 0;
    QList<QHostAddress> addresses;
    bool operator==(const MulticastInterface&) const = default;
};

// Not an Apple peer-to-peer link (awdl*, llw*) and has a non-loopback IPv4 address.
bool isMulticastInterface(const MulticastInterface& iface);
// The address announcements leave from: the first non-loopback IPv4 address.
std::optional<QHostAddress> outgoingAddress(const MulticastInterface& iface);

// The system's interfaces with IPv4 addresses, in system order; interfaces left without any are absent.
std::vector<MulticastInterface> systemMulticastInterfaces();

// An IPv4 address of an interface with its prefix length.
struct Ipv4Subnet {
    QHostAddress address;
    int prefixLength = 32;
};
// The IPv4 subnets of the system's interface with that index (link-local ones included).
std::vector<Ipv4Subnet> systemInterfaceSubnets(int interfaceIndex);
// A datagram worth reading: sent to the group (not to this host's own address) and from a
// non-loopback address in one of the subnets of the interface it arrived on.
bool isLinkDatagram(const QHostAddress& destination, const QHostAddress& source, const QHostAddress& group,
                    const std::vector<Ipv4Subnet>& arrivalSubnets);

} // namespace loomtide
