#pragma once

#include "core/model/device.h"
#include "core/model/favorite_device.h"
#include "core/model/nearby_devices_state.h"

#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace loomtide {

// Where the look-up dialog asks: the text before the first ":" and the number after it.
struct LookupAddress {
    QString host;
    int port = 0;
    bool operator==(const LookupAddress&) const = default;
};

// The address typed into the look-up dialog, taken as typed. Nothing for an empty text. The port is
// the second ":"-separated piece when it is a decimal number, else defaultPort; further pieces are
// ignored (so an IPv6 literal cannot be asked for: "fe80::1" asks host "fe80").
std::optional<LookupAddress> parseLookupAddress(const QString& text, int defaultPort);

// The nearby devices, in the order found, that no favourite has the fingerprint of.
std::vector<Device> unpairedCandidates(const NearbyDevicesState& nearby, const std::vector<FavoriteDevice>& favorites);

// The favourite's own name for the user: the edited one when set, else the device's alias.
QString favoriteDisplayName(const FavoriteDevice& favorite);

// The request page is compact when its height less the top bar leaves less than 550 px.
bool pairingRequestCompact(double availableHeight);

// A drop reported as (from, to), to counted before the row was taken out: the index the row ends at.
int reorderTarget(int from, int to);

QVariantMap favoriteRow(const FavoriteDevice& favorite);

} // namespace loomtide
