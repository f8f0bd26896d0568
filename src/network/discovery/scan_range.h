#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace loomtide {

// The most addresses one range may hold (a /16); a larger range is refused, not capped.
inline constexpr int64_t kMaxRangeSize = 65'536;

// "a.b.c.d-e.f.g.h" or "a.b.c.d-n" (only the low 8 bits of n replace the last byte), pieces
// trimmed. Answers [start, end] (inclusive), or empty when the text does not parse, a piece lies
// outside 0..255, end < start, the ends are not in one private block or the range is too large.
std::vector<int64_t> parseIpRange(const QString& text);

// The last byte is neither 0 nor 255; false when the address does not parse.
bool isUsableHost(const QString& address);

// Whether a registry device sits at an address.
using HasDeviceAt = std::function<bool(const QString& ip)>;

// Every usable address of [start, end] in ascending order that is not a favourite and not known.
QStringList rangeScanCandidates(int64_t start, int64_t end, const std::set<QString>& favouriteIps,
                                const HasDeviceAt& known);

// The seed's /24 (.1 to .254) without the seed, favourites and known devices; the seed alone
// when nothing is left, so that the sweep still has one job and ends.
QStringList sweepCandidates(const QString& seed, const std::set<QString>& favouriteIps, const HasDeviceAt& known);

} // namespace loomtide
