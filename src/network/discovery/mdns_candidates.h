#pragma once

#include "core/model/protocol.h"
#include "network/discovery/mdns_backend.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace loomtide {

// The TXT attributes of this device's advertisement: "v", "fp" and, when any local IPv4 address
// fits, "ip4".
std::vector<MdnsTxtEntry> mdnsTxtAttributes(const QString& fingerprint, const QStringList& localIps);

// The "ip4" value: IPv4 literals joined by ",", stopping before the address that would make it
// longer than 251 characters (key, "=" and value stay within one 255-byte TXT string).
QString mdnsIp4Value(const QStringList& localIps);

// The advertised instance name: the device name as stored, "Loomtide" when it is blank.
QString mdnsInstanceName(const QString& deviceName);

// The four numbers of an address in canonical dotted form (canonicalIpv4); none for any other text.
std::optional<std::array<int, 4>> mdnsParseIpv4(const QString& text);

// How promising an address is: 1000 the known address, 900 - j same /24 as local address j,
// 700 - j same /16, 300 private, 100 link-local, else 0.
int scoreCandidateAddress(const QString& address, const std::optional<QString>& knownIp, const QStringList& localIps);

// The IPv4 addresses of a service to try, most promising first, each in canonical form. Texts that
// are not canonical addresses and addresses outside the private and link-local ranges are dropped:
// this device talks only to its local network.
QStringList candidateAddresses(const MdnsServiceInfo& service, const std::optional<QString>& knownIp,
                               const QStringList& localIps);

} // namespace loomtide
