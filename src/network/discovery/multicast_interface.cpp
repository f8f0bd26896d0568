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
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal()) continue;
            item.addresses << ip;
        }
        if (!item.addresses.isEmpty()) out.push_back(std::move(item));
    }
    return out;
}

} // namespace loomtide
