/*
 * Gathers the pairing pages' decisions as free functions that keep no state: reading a typed
 * address, filtering nearby devices, choosing a name, and working out layout, row order and row
 * data.
 */
#include "ui/pages/pairing/pairing_rules.h"

#include "core/util/peer_name.h"

#include <algorithm>

namespace loomtide {

std::optional<LookupAddress> parseLookupAddress(const QString& text, int defaultPort)
{
    if (text.isEmpty()) return std::nullopt;
    const QStringList pieces = text.split(QLatin1Char(':'));
    LookupAddress address{pieces.first(), defaultPort};
    if (pieces.size() >= 2) {
        // Decimal digits only: toInt alone would also take a sign or surrounding blanks.
        const QString& port = pieces.at(1);
        const bool digits =
            !port.isEmpty() && std::all_of(port.begin(), port.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        bool ok = false;
        const int value = port.toInt(&ok, 10);
        // Both tests are needed: "+80" passes toInt but not the digit check, and "99999999999" is
        // all digits but overflows int. Either one keeps the default port.
        if (digits && ok) address.port = value;
    }
    return address;
}

std::vector<Device> unpairedCandidates(const NearbyDevicesState& nearby, const std::vector<FavoriteDevice>& favorites)
{
    std::vector<Device> out;
    for (const auto& [ip, device] : nearby.devices) {
        Q_UNUSED(ip);
        // Matched by fingerprint and not by address, so a favourite that turns up under a new
        // address is still left out.
        const bool known = std::any_of(favorites.begin(), favorites.end(),
                                       [&](const FavoriteDevice& f) { return f.fingerprint == device.fingerprint; });
        if (!known) out.push_back(device);
    }
    return out;
}

QString favoriteDisplayName(const FavoriteDevice& favorite)
{
    return favorite.editedAlias.value_or(favorite.alias);
}

bool pairingRequestCompact(double availableHeight)
{
    // The limit itself is not compact: 606 leaves 550 and gives false, 605 leaves 549 and gives
    // true.
    return availableHeight - 56 < 550;
}

int reorderTarget(int from, int to)
{
    // Taking the row out moves the later ones up by one: from 1 to 4 ends at 3, while from 4 to 1
    // ends at 1.
    return from < to ? to - 1 : to;
}

QVariantMap favoriteRow(const FavoriteDevice& favorite)
{
    return {{QStringLiteral("id"), favorite.id},
            {QStringLiteral("name"), peerNameForDisplay(favoriteDisplayName(favorite))},
            {QStringLiteral("ip"), favorite.ip},
            {QStringLiteral("fingerprint"), favorite.fingerprint},
            {QStringLiteral("deviceType"), static_cast<int>(favorite.deviceType)},
            {QStringLiteral("hidden"), favorite.hideDevice}};
}

} // namespace loomtide
