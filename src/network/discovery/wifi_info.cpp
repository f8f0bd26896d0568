/*
 * Finds the Wi-Fi address by combining Qt's interface list with the kernel's entries under
 * /sys/class/net.
 */
#include "network/discovery/wifi_info.h"

#include <QFileInfo>
#include <QNetworkInterface>

namespace loomtide {

namespace {
bool isWireless(const QString& name)
{
    const QString base = QStringLiteral("/sys/class/net/") + name;
    // Either entry is enough to mark the interface as wireless.
    return QFileInfo::exists(base + QStringLiteral("/wireless")) ||
           QFileInfo::exists(base + QStringLiteral("/phy80211"));
}
} // namespace

QCoro::Task<std::optional<QString>> LinuxWifiInfo::wifiIp()
{
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        // An interface that passes but has no IPv4 address does not end the search; the next one
        // is tried.
        if (!iface.flags().testFlag(QNetworkInterface::IsUp) || !isWireless(iface.name())) continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) co_return entry.ip().toString();
        }
    }
    co_return std::nullopt;
}

} // namespace loomtide
