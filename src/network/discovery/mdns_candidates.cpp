/*
 * Builds the name and TXT attributes under which this device is advertised, and turns a found
 * service into a list of addresses to try, best first. Addresses pass through canonicalIpv4 before
 * they are compared or scored. Local addresses matter on both sides: they are published in "ip4",
 * and they rank a peer's addresses by how near they look.
 */
#include "network/discovery/mdns_candidates.h"

#include "network/discovery/network_addresses.h"

#include <algorithm>

namespace loomtide {

namespace {

// Longest "ip4" value: with "ip4=" it fills one 255-byte TXT string.
constexpr int kMaxIp4Length = 251;
const QString kProductName = QStringLiteral("Loomtide");

bool isPrivate(const std::array<int, 4>& a)
{
    return a[0] == 10 || (a[0] == 172 && a[1] >= 16 && a[1] <= 31) || (a[0] == 192 && a[1] == 168);
}

bool isLinkLocal(const std::array<int, 4>& a)
{
    return a[0] == 169 && a[1] == 254;
}

} // namespace

std::optional<std::array<int, 4>> mdnsParseIpv4(const QString& text)
{
    const std::optional<QString> canonical = canonicalIpv4(text);
    if (!canonical) return std::nullopt;
    const QStringList parts = canonical->split(QLatin1Char('.'));
    std::array<int, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[i] = parts[i].toInt();
    return out;
}

// A blank name falls back to the product name; any other is used untrimmed.
QString mdnsInstanceName(const QString& deviceName)
{
    return deviceName.trimmed().isEmpty() ? kProductName : deviceName;
}

QString mdnsIp4Value(const QStringList& localIps)
{
    QString value;
    for (const QString& ip : localIps) {
        if (!mdnsParseIpv4(ip)) continue;
        const QString next = value.isEmpty() ? ip : value + QLatin1Char(',') + ip;
        // Stops at the first address that does not fit, so earlier ones take precedence. Addresses
        // of 15 characters need 16 each with the comma: fifteen make 239, and a sixteenth would
        // make 255.
        if (next.size() > kMaxIp4Length) break;
        value = next;
    }
    return value;
}

std::vector<MdnsTxtEntry> mdnsTxtAttributes(const QString& fingerprint, const QStringList& localIps)
{
    std::vector<MdnsTxtEntry> txt{{QStringLiteral("v"), QString::fromLatin1(kProtocolVersion)},
                                  {QStringLiteral("fp"), fingerprint}};
    const QString ip4 = mdnsIp4Value(localIps);
    if (!ip4.isEmpty()) txt.emplace_back(QStringLiteral("ip4"), ip4);
    return txt;
}

int scoreCandidateAddress(const QString& address, const std::optional<QString>& knownIp, const QStringList& localIps)
{
    if (knownIp && address == *knownIp) return 1000;
    const auto a = mdnsParseIpv4(address);
    if (!a) return 0;
    // Unparsable entries stay as empty slots, so j remains the position in localIps.
    std::vector<std::optional<std::array<int, 4>>> locals;
    for (const QString& ip : localIps)
        locals.push_back(mdnsParseIpv4(ip));
    for (int j = 0; j < static_cast<int>(locals.size()); ++j) {
        const auto& l = locals[j];
        if (l && (*l)[0] == (*a)[0] && (*l)[1] == (*a)[1] && (*l)[2] == (*a)[2]) return 900 - j;
    }
    for (int j = 0; j < static_cast<int>(locals.size()); ++j) {
        const auto& l = locals[j];
        if (l && (*l)[0] == (*a)[0] && (*l)[1] == (*a)[1]) return 700 - j;
    }
    if (isPrivate(*a)) return 300;
    if (isLinkLocal(*a)) return 100;
    return 0;
}

QStringList candidateAddresses(const MdnsServiceInfo& service, const std::optional<QString>& knownIp,
                               const QStringList& localIps)
{
    // Only the canonical form goes on: a text such as "010.8.8.8" would be read as decimal here but
    // as octal (8.8.8.8) by the URL parser.
    QStringList collected;
    auto add = [&collected](const QString& text) {
        const std::optional<QString> address = canonicalIpv4(text);
        if (address && !collected.contains(*address)) collected << *address;
    };
    // The published addresses are collected before the resolved ones, and this order later decides
    // between equal scores.
    if (const auto ip4 = service.txtValue(QStringLiteral("ip4")))
        for (const QString& entry : ip4->split(QLatin1Char(',')))
            add(entry.trimmed());
    for (const QString& address : service.hostAddresses)
        add(address);

    std::vector<std::pair<QString, int>> scored;
    for (const QString& address : collected) {
        const auto parsed = mdnsParseIpv4(address);
        // Public addresses are dropped whatever their score, so even a known address must be
        // private or link-local to be offered.
        if (!parsed || !(isPrivate(*parsed) || isLinkLocal(*parsed))) continue;
        scored.emplace_back(address, scoreCandidateAddress(address, knownIp, localIps));
    }
    // The stable sort keeps the collection order among equal scores.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& l, const auto& r) { return l.second > r.second; });
    QStringList out;
    for (const auto& [address, score] : scored)
        out << address;
    return out;
}

} // namespace loomtide
