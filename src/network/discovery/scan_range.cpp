/*
 * Turns a typed address range or a seed address into the list of addresses to probe. Addresses are
 * handled as 64-bit integers with the first octet highest, so that ranges become plain counting
 * and comparing, and are turned back into text for the filters. parseIpRange checks the limits,
 * and rangeScanCandidates relies on them, since it walks whatever range it is given.
 */
#include "network/discovery/scan_range.h"

#include "network/discovery/network_addresses.h"

#include <optional>

namespace loomtide {

namespace {

// The digit limit also rules out overflow: the longest text accepted here has 9 digits, far below
// the 64-bit limit. Signs and spaces are refused.
std::optional<int64_t> parseDecimal(const QString& text, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits) return std::nullopt;
    int64_t value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// Strict dotted quad: four decimal pieces, each 0..255, so no octet can wrap into another address.
std::optional<int64_t> parseDottedQuad(const QString& text)
{
    // split keeps empty pieces, so "10..0.1" still gives four and fails at the empty one in
    // parseDecimal.
    const QStringList pieces = text.split(QLatin1Char('.'));
    if (pieces.size() != 4) return std::nullopt;
    int64_t value = 0;
    for (const QString& piece : pieces) {
        const std::optional<int64_t> octet = parseDecimal(piece, 3);
        if (!octet || *octet > 255) return std::nullopt;
        value = (value << 8) | *octet;
    }
    return value;
}

// 0 for 10/8, 1 for 172.16/12, 2 for 192.168/16, -1 otherwise.
int privateBlock(int64_t address)
{
    if ((address >> 24) == 10) return 0;
    // The top 12 bits are the first octet and the upper half of the second, so 172.16 to 172.31
    // match and 172.32 does not.
    if ((address >> 20) == ((172 << 4) | 1)) return 1;
    if ((address >> 16) == ((192 << 8) | 168)) return 2;
    return -1;
}

} // namespace

std::vector<int64_t> parseIpRange(const QString& text)
{
    const QStringList ends = text.split(QLatin1Char('-'));
    if (ends.size() != 2) return {};
    if (ends.at(0).split(QLatin1Char('.')).size() != 4) return {};
    const std::optional<int64_t> start = parseDottedQuad(ends.at(0).trimmed());
    if (!start) return {};
    const QString second = ends.at(1).trimmed();
    std::optional<int64_t> end;
    if (!second.contains(QLatin1Char('.'))) {
        // Long enough for any number a person types; only its low byte is used.
        const std::optional<int64_t> n = parseDecimal(second, 9);
        if (!n) return {};
        end = (*start & ~int64_t(0xFF)) | (*n & 0xFF);
    } else {
        end = parseDottedQuad(second);
    }
    if (!end || *end < *start) return {};
    const int block = privateBlock(*start);
    if (block < 0 || privateBlock(*end) != block) return {};
    if (*end - *start + 1 > kMaxRangeSize) return {};
    return {*start, *end};
}

bool isUsableHost(const QString& address)
{
    try {
        const int64_t last = ipv4ToInt(address) & 0xFF;
        return last != 0 && last != 255;
    } catch (const std::exception&) {
        return false;
    }
}

QStringList rangeScanCandidates(int64_t start, int64_t end, const std::set<QString>& favouriteIps,
                                const HasDeviceAt& known)
{
    QStringList out;
    for (int64_t value = start; value <= end; ++value) {
        const QString ip = intToIpv4(value);
        // A range may span several /24 blocks, so the .0 and .255 of each one are skipped, not
        // just those at its ends.
        if (!isUsableHost(ip) || favouriteIps.count(ip) || known(ip)) continue;
        out.append(ip);
    }
    return out;
}

QStringList sweepCandidates(const QString& seed, const std::set<QString>& favouriteIps, const HasDeviceAt& known)
{
    const int64_t base = ipv4ToInt(seed) & ~int64_t(0xFF);
    QStringList out;
    for (int64_t value = base + 1; value <= base + 254; ++value) {
        const QString ip = intToIpv4(value);
        if (ip == seed || favouriteIps.count(ip) || known(ip)) continue;
        out.append(ip);
    }
    if (out.isEmpty()) out.append(seed);
    return out;
}

} // namespace loomtide
