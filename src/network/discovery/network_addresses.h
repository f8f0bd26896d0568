#pragma once

#include "core/util/shell_bridge.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace loomtide {

// "<address>/<prefixLength> (<interfaceName> #<interfaceIndex>, up: <isUp>, preferred: <isPreferred>)"
QString toString(const NetworkInterfaceAddress& entry);

// An IPv4 address that came from outside as text, in its one canonical dotted form: four decimal
// numbers 0..255 without leading zeros, exactly what inet_pton accepts. Other bases, short forms,
// blanks and anything else give none. Only this form is checked, stored and put in a URL.
std::optional<QString> canonicalIpv4(const QString& text);

// 10/8, 172.16/12 or 192.168/16; IPv6, loopback, link-local, CGNAT and garbage are not private.
bool isPrivateIpv4Address(const QString& address);
// 169.254/16.
bool isLinkLocalIpv4Address(const QString& address);

// Up, preferred and private: an address of this device on the local network.
bool isUsable(const NetworkInterfaceAddress& entry);
// Up, preferred and not a /32 (tunnels): its /24 may be swept. No prefix counts as eligible.
bool isScanEligible(const NetworkInterfaceAddress& entry);

// Preferred first (unless it ends in ".1"), gateways (".1") last, otherwise the given order.
QStringList orderAddresses(const QStringList& list, const std::optional<QString>& preferred);

// Throws Error for fewer than four pieces or a piece that is not a number; pieces are not range-tested.
int64_t ipv4ToInt(const QString& text);
QString intToIpv4(int64_t value);
// The first address of each /24, in the order the subnets first appear.
QStringList subnetSeeds(const QStringList& addresses);

} // namespace loomtide
