#pragma once

#include "core/model/device.h"
#include "core/model/device_type.h"
#include "core/model/favorite_device.h"
#include "core/model/receive_session_state.h"
#include "core/model/send_session_state.h"
#include "core/util/ordered_map.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace loomtide {

// The nearby devices split between the tab's main list and the "other devices" section, each
// with the favourites first.
struct ClipboardTabDevices {
    std::vector<Device> visible;
    std::vector<Device> other;

    bool operator==(const ClipboardTabDevices&) const = default;
};

// The types whose bit (1 << index) is set, in type order.
std::vector<DeviceType> hiddenDeviceTypesFromBits(int bits);

// The first favourite with exactly that fingerprint (case matters), or null.
const FavoriteDevice* findFavorite(const std::vector<FavoriteDevice>& favorites, const QString& fingerprint);

// Hidden types go to the other devices first, even favourites; then unpaired ones while they are
// hidden, and favourites the user hid. Everything else is listed.
ClipboardTabDevices deriveClipboardTabDevices(const OrderedMap<QString, Device>& devices,
                                              const std::vector<FavoriteDevice>& favorites, bool hideUnpaired,
                                              int hideDeviceTypes);

// Moves each favourite's first device forward in the favourites' order; the rest keep their order.
// A second address of the same peer stays where it is.
void moveFavoritesFirst(std::vector<Device>& devices, const std::vector<FavoriteDevice>& favorites);

// "#" and the last dot-separated part: "192.168.0.1" gives "#1".
QString shortIpText(const QString& ip);

// The favourite's own name for the device, else its alias, else what the device announces.
QString deviceDisplayName(const Device& device, const FavoriteDevice* favorite);
// A favourite that holds the peer's token.
bool isPairedFavorite(const FavoriteDevice* favorite);

// The fraction moved of one file of a session (0 when nothing is recorded).
using FileProgress = std::function<double(const QString& sessionId, const QString& fileId)>;

// How far the receive session from that address has come: none without one; 0 while nothing
// countable exists. Skipped files count for nothing.
std::optional<double> receiveProgressFor(const std::optional<ReceiveSessionState>& session, const QString& ip,
                                         const FileProgress& progress);

// How far the first send session to that address has come, over the files the receiver accepted:
// none without one; 0 while nothing countable exists.
std::optional<double> sendProgressFor(const OrderedMap<QString, SendSessionState>& sessions, const QString& ip,
                                      const FileProgress& progress);

// What a progress ring shows: the per cent, never 100 while the session exists.
int progressPercent(double fraction);

} // namespace loomtide

namespace loomtide {

// One device card as the tab shows it.
struct DeviceRow {
    Device device;
    QString name;
    bool paired = false;
    std::optional<double> receiveProgress;
    std::optional<double> sendProgress;

    bool operator==(const DeviceRow&) const = default;
};

} // namespace loomtide
