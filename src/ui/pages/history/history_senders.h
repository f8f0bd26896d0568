#pragma once

#include "core/model/clipboard_entry.h"
#include "core/model/favorite_device.h"

#include <QString>
#include <optional>
#include <vector>

namespace loomtide {

// One chip of the history's sender row: a device that occurs in the history.
struct HistorySender {
    // Absent for this device.
    std::optional<QString> fingerprint;
    QString name;
    // Known for favourites and this device; absent for other devices.
    std::optional<DeviceType> deviceType;
    bool operator==(const HistorySender&) const = default;
};

// The chosen chip, kept for the whole run (not stored) so that every new instance of the history
// tab shows the same device. The home page's clear button reads fingerprint and name.
struct HistorySenderFilter {
    // The chip's position in the sender list; -1 is all entries.
    int index = -1;
    // How many senders there were when it was chosen.
    int senderCount = 0;
    std::optional<QString> fingerprint;
    std::optional<QString> name;
    bool operator==(const HistorySenderFilter&) const = default;
};

// The name shown for a sender without any known name; never translated.
inline constexpr const char* kUnknownSenderName = "Unknown";

// The senders of the entries (newest first): favourites first in the favourites' order, other
// devices by their newest entry, this device last when any entry has no fingerprint.
std::vector<HistorySender> buildHistorySenders(const std::vector<ClipboardEntry>& entries,
                                               const std::vector<FavoriteDevice>& favorites,
                                               const QString& thisDeviceName, DeviceType ownType);

// The chosen chip for this sender list (-1 = all entries), finding the chosen device again by its
// fingerprint; updates the filter where its rules say so. A device chosen while it was the only one
// stays chosen only until a second one appears.
int applyHistorySenderFilter(const std::vector<HistorySender>& senders, HistorySenderFilter& filter);

// Whether an entry belongs to a sender (entries without a fingerprint are this device's).
bool isEntryOfSender(const ClipboardEntry& entry, const HistorySender& sender);

// A chip's label: up to 32 UTF-16 units whole, longer names cut to 29 and "...".
QString shortenSenderName(const QString& name);

} // namespace loomtide
