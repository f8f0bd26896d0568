/*
 * Works out what the clipboard tab shows about nearby devices: their section, order, names and
 * transfer progress. The functions keep no state and work from their arguments alone. Each device
 * is first assigned to a section by its type and its favourite entry, then both sections are
 * reordered in the same way. Receive and send progress weigh files by size, and progressPercent
 * turns such a fraction into the number displayed.
 */
#include "ui/pages/clipboard/clipboard_tab_devices.h"

#include <algorithm>
#include <cmath>

namespace loomtide {

namespace {

int typeIndex(DeviceType type)
{
    return static_cast<int>(type);
}

bool isTypeHidden(DeviceType type, int bits)
{
    const int index = typeIndex(type);
    // Stops at bit 30, the highest value bit of a 32-bit signed int; an index outside the range
    // counts as not hidden. Bits 5 (binary 101) hides indexes 0 and 2.
    return index >= 0 && index < 31 && (bits & (1 << index)) != 0;
}

// Bytes moved of a file: the fraction times its size, rounded half away from zero.
qint64 movedBytes(double fraction, qint64 size)
{
    return static_cast<qint64>(std::llround(fraction * static_cast<double>(size)));
}

} // namespace

std::vector<DeviceType> hiddenDeviceTypesFromBits(int bits)
{
    std::vector<DeviceType> hidden;
    for (DeviceType type : kAllDeviceTypes)
        if (isTypeHidden(type, bits)) hidden.push_back(type);
    return hidden;
}

const FavoriteDevice* findFavorite(const std::vector<FavoriteDevice>& favorites, const QString& fingerprint)
{
    // The result points into the caller's vector and is good only while that vector stays
    // unchanged.
    for (const FavoriteDevice& favorite : favorites)
        if (favorite.fingerprint == fingerprint) return &favorite;
    return nullptr;
}

ClipboardTabDevices deriveClipboardTabDevices(const OrderedMap<QString, Device>& devices,
                                              const std::vector<FavoriteDevice>& favorites, bool hideUnpaired,
                                              int hideDeviceTypes)
{
    ClipboardTabDevices out;
    for (const auto& [ip, device] : devices) {
        const FavoriteDevice* favorite = findFavorite(favorites, device.fingerprint);
        // Unpaired means having no favourite entry here; a favourite without a pairId is not
        // caught by hideUnpaired.
        const bool other = isTypeHidden(device.deviceType, hideDeviceTypes) || (!favorite && hideUnpaired) ||
                           (favorite && favorite->hideDevice);
        (other ? out.other : out.visible).push_back(device);
    }
    moveFavoritesFirst(out.visible, favorites);
    moveFavoritesFirst(out.other, favorites);
    return out;
}

void moveFavoritesFirst(std::vector<Device>& devices, const std::vector<FavoriteDevice>& favorites)
{
    // The slot for the next favourite found. With devices C, A, B and favourites B, A the list
    // becomes B, C, A and then B, A, C.
    std::size_t next = 0;
    for (const FavoriteDevice& favorite : favorites) {
        auto found = std::find_if(devices.begin(), devices.end(),
                                  [&](const Device& d) { return d.fingerprint == favorite.fingerprint; });
        if (found == devices.end()) continue;
        const auto at = static_cast<std::size_t>(found - devices.begin());
        if (at > next) {
            // Taken out before the erase, which destroys the element and invalidates the iterator;
            // the insert therefore works from an index.
            Device moved = std::move(*found);
            devices.erase(found);
            devices.insert(devices.begin() + static_cast<std::ptrdiff_t>(next), std::move(moved));
        }
        ++next;
    }
}

QString shortIpText(const QString& ip)
{
    // Text without a dot comes back whole, so "fe80::1" gives "#fe80::1".
    return QLatin1Char('#') + ip.section(QLatin1Char('.'), -1);
}

QString deviceDisplayName(const Device& device, const FavoriteDevice* favorite)
{
    if (!favorite) return device.alias;
    // An edited alias that is set wins even when it is empty.
    return favorite->editedAlias.value_or(favorite->alias);
}

bool isPairedFavorite(const FavoriteDevice* favorite)
{
    return favorite && favorite->pairId.has_value();
}

std::optional<double> receiveProgressFor(const std::optional<ReceiveSessionState>& session, const QString& ip,
                                         const FileProgress& progress)
{
    if (!session || session->sender.ip != ip) return std::nullopt;
    qint64 total = 0;
    qint64 moved = 0;
    for (const auto& [fileId, file] : session->files) {
        if (file.status != FileStatus::skipped) total += file.file.size;
        // Weighted by size: files of 100 and 300 bytes at 1.0 and 0.5 have moved 100 + 150 of 400,
        // which is 0.625.
        moved += movedBytes(progress(session->sessionId, fileId), file.file.size);
    }
    // Avoids dividing by zero when every file is skipped or empty; 0.0 still tells the caller that
    // a session exists.
    if (total == 0) return 0.0;
    return static_cast<double>(moved) / static_cast<double>(total);
}

std::optional<double> sendProgressFor(const OrderedMap<QString, SendSessionState>& sessions, const QString& ip,
                                      const FileProgress& progress)
{
    for (const auto& [sessionId, session] : sessions) {
        if (session.target.ip != ip) continue;
        qint64 total = 0;
        qint64 moved = 0;
        for (const auto& [fileId, file] : session.files) {
            // A file without a token stays out of both sums, so a refused file does not hold the
            // progress down.
            if (!file.token) continue;
            total += file.file.size;
            moved += movedBytes(progress(session.sessionId, fileId), file.file.size);
        }
        if (total == 0) return 0.0;
        return static_cast<double>(moved) / static_cast<double>(total);
    }
    return std::nullopt;
}

int progressPercent(double fraction)
{
    // Rounding comes before the cap: 0.994 gives 99, and 0.996 rounds to 100 and is cut to 99.
    return std::min(static_cast<int>(std::lround(fraction * 100.0)), 99);
}

} // namespace loomtide
