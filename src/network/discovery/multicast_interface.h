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

} // namespace loomtide
