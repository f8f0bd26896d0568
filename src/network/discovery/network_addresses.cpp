/*
 * Parses, classifies, formats and orders IPv4 addresses held as text. The range tests share one
 * strict parser and answer false for text it refuses, while ipv4ToInt throws, and so does
 * subnetSeeds, which builds on it. Ordering works on plain strings and validates nothing, so
 * callers filter their lists first.
 */
#include "network/discovery/network_addresses.h"

#include "core/util/error.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <algorithm>
#include <set>

#include <arpa/inet.h>

namespace loomtide {

namespace {
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<quint32> parseIpv4(const QString& address)
{
    // Dotted quads only: QHostAddress also takes the short forms "10.1" and "10.0.0".
    static const QRegularExpression dottedQuad(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{1,3}){3}$"));
    if (!dottedQuad.match(address).hasMatch()) return std::nullopt;
    QHostAddress host;
    if (!host.setAddress(address) || host.protocol() != QAbstractSocket::IPv4Protocol) return std::nullopt;
    return host.toIPv4Address();
}

// Sorts by descending rank; the sort is stable, so addresses of equal rank keep the order they
// came in.
QStringList sortByRank(QStringList list, const std::optional<QString>& preferred)
{
    auto rank = [&](const QString& address) {
        if (preferred && address == *preferred) return 2;
        if (address.endsWith(QStringLiteral(".1"))) return 0;
        return 1;
    };
    std::stable_sort(list.begin(), list.end(), [&](const QString& a, const QString& b) { return rank(a) > rank(b); });
    return list;
}
} // namespace

std::optional<QString> canonicalIpv4(const QString& text)
{
    // "255.255.255.255" is the longest; anything not plain ASCII is refused before the C parser.
    if (text.isEmpty() || text.size() > 15) return std::nullopt;
    for (QChar c : text)
        if (c != QLatin1Char('.') && (c < QLatin1Char('0') || c > QLatin1Char('9'))) return std::nullopt;
    // Lossless, since only ASCII digits and dots are left; inet_pton needs the terminated byte
    // string.
    const QByteArray bytes = text.toLatin1();
    in_addr address{};
    if (inet_pton(AF_INET, bytes.constData(), &address) != 1) return std::nullopt;
    char out[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address, out, sizeof out)) return std::nullopt;
    const QString canonical = QString::fromLatin1(out);
    // inet_pton refuses leading zeros already; the comparison keeps that true on every C library.
    if (canonical != text) return std::nullopt;
    return canonical;
}

QString toString(const NetworkInterfaceAddress& entry)
{
    // The multi-argument arg() fills all places in one pass, so a "%1" inside an interface name is
    // not taken for a placeholder.
    return QStringLiteral("%1/%2 (%3 #%4, up: %5, preferred: %6)")
        .arg(entry.address, entry.prefixLength ? QString::number(*entry.prefixLength) : QStringLiteral("null"),
             entry.interfaceName, QString::number(entry.interfaceIndex), boolText(entry.isUp),
             boolText(entry.isPreferred));
}

bool isPrivateIpv4Address(const QString& address)
{
    const auto ip = parseIpv4(address);
    if (!ip) return false;
    const quint32 first = *ip >> 24;
    const quint32 second = (*ip >> 16) & 0xff;
    return first == 10 || (first == 192 && second == 168) || (first == 172 && second >= 16 && second <= 31);
}

bool isLinkLocalIpv4Address(const QString& address)
{
    const auto ip = parseIpv4(address);
    return ip && (*ip >> 16) == ((169u << 8) | 254u);
}

bool isUsable(const NetworkInterfaceAddress& entry)
{
    return entry.isUp && entry.isPreferred && isPrivateIpv4Address(entry.address);
}

bool isScanEligible(const NetworkInterfaceAddress& entry)
{
    // An empty optional compares unequal to 32, which is how an unknown prefix passes. Private
    // range is not tested here; isUsable does that.
    return entry.isUp && entry.isPreferred && entry.prefixLength != 32;
}

QStringList orderAddresses(const QStringList& list, const std::optional<QString>& preferred)
{
    if (!preferred) return sortByRank(list, std::nullopt);
    if (list.isEmpty()) return {*preferred};
    QStringList combined{*preferred};
    for (const QString& address : list) {
        if (!combined.contains(address)) combined << address;
    }
    // Without a preferred address to match, one ending in ".1" gets the gateway rank and sinks to
    // the end like the others.
    if (preferred->endsWith(QStringLiteral(".1"))) return sortByRank(combined, std::nullopt);
    return sortByRank(combined, preferred);
}

int64_t ipv4ToInt(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('.'));
    if (pieces.size() < 4) throw Error(QStringLiteral("Invalid IPv4 address: %1").arg(text));
    int64_t values[4] = {};
    for (int i = 0; i < pieces.size(); ++i) {
        bool ok = false;
        const qlonglong value = pieces[i].toLongLong(&ok, 10);
        if (!ok) throw Error(QStringLiteral("Invalid IPv4 address: %1").arg(text));
        // Pieces after the fourth must still be numbers but add nothing to the value.
        if (i < 4) values[i] = value;
    }
    return values[0] * 16777216 + values[1] * 65536 + values[2] * 256 + values[3];
}

QString intToIpv4(int64_t value)
{
    const auto v = static_cast<uint32_t>(value);
    return QStringLiteral("%1.%2.%3.%4").arg(v >> 24).arg((v >> 16) & 0xff).arg((v >> 8) & 0xff).arg(v & 0xff);
}

QStringList subnetSeeds(const QStringList& addresses)
{
    QStringList seeds;
    std::set<int64_t> seen;
    for (const QString& address : addresses) {
        const int64_t key = ipv4ToInt(address) & ~int64_t(0xff);
        if (seen.insert(key).second) seeds << address;
    }
    return seeds;
}

} // namespace loomtide
