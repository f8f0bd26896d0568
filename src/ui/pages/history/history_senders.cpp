/*
 * Derives the sender chips from the history and decides which chip stays chosen when the list of
 * senders changes. The list is built first and then given to the filter, which finds the chosen
 * device by fingerprint because positions shift as senders come, go or become favourites. An
 * absent fingerprint means this device throughout, so comparing the optionals directly is enough.
 */
#include "ui/pages/history/history_senders.h"

#include <algorithm>

namespace loomtide {

namespace {
// The 29 units kept and the three dots make 32 again, so a shortened label is never longer than
// the longest one left whole.
constexpr qsizetype kChipNameMax = 32;
constexpr qsizetype kChipNameKept = 29;

// The pointer leads into the vector passed in and holds only while that vector is unchanged.
const FavoriteDevice* favoriteOf(const std::vector<FavoriteDevice>& favorites, const QString& fingerprint)
{
    for (const auto& favorite : favorites)
        if (favorite.fingerprint == fingerprint) return &favorite;
    return nullptr;
}
} // namespace

std::vector<HistorySender> buildHistorySenders(const std::vector<ClipboardEntry>& entries,
                                               const std::vector<FavoriteDevice>& favorites,
                                               const QString& thisDeviceName, DeviceType ownType)
{
    std::vector<HistorySender> senders;
    bool thisDevice = false;
    for (const auto& entry : entries) {
        if (!entry.fingerprint) {
            thisDevice = true;
            continue;
        }
        const QString& fingerprint = *entry.fingerprint;
        // The first entry met settles a device's place and, for one that is no favourite, its
        // name; later entries with another alias change neither.
        if (std::any_of(senders.begin(), senders.end(), [&](const auto& s) { return s.fingerprint == fingerprint; }))
            continue;
        HistorySender sender;
        sender.fingerprint = fingerprint;
        if (const FavoriteDevice* favorite = favoriteOf(favorites, fingerprint)) {
            sender.name = favorite->editedAlias.value_or(favorite->alias);
            sender.deviceType = favorite->deviceType;
        } else {
            sender.name = entry.alias.value_or(QString::fromLatin1(kUnknownSenderName));
        }
        senders.push_back(std::move(sender));
    }

    // Favourites to the front, in the user's order.
    std::size_t next = 0;
    // next is the slot for the next favourite found. With senders X B A and favourites A B, A
    // moves from 2 to 0 (A X B), then B from 2 to 1 (A B X); a favourite without entries uses no
    // slot.
    for (const auto& favorite : favorites) {
        auto found = std::find_if(senders.begin(), senders.end(),
                                  [&](const auto& s) { return s.fingerprint == favorite.fingerprint; });
        if (found == senders.end()) continue;
        const auto position = static_cast<std::size_t>(found - senders.begin());
        if (position > next) {
            HistorySender moved = std::move(*found);
            senders.erase(found);
            senders.insert(senders.begin() + static_cast<std::ptrdiff_t>(next), std::move(moved));
        }
        ++next;
    }

    if (thisDevice) senders.push_back(HistorySender{std::nullopt, thisDeviceName, ownType});
    return senders;
}

int applyHistorySenderFilter(const std::vector<HistorySender>& senders, HistorySenderFilter& filter)
{
    const int count = static_cast<int>(senders.size());
    int selected = -1;
    // A device chosen while it was the only one gives way to all entries once others appear.
    if (!(filter.senderCount == 1 && count > 1)) {
        selected = filter.index;
        // A filter for all entries has no fingerprint, just like this device's sender, so only the
        // index tells them apart; searching for it would pick this device.
        if (selected >= 0) {
            auto found = std::find_if(senders.begin(), senders.end(),
                                      [&](const auto& s) { return s.fingerprint == filter.fingerprint; });
            selected = found == senders.end() ? -1 : static_cast<int>(found - senders.begin());
        }
    }
    // A lone sender is chosen by itself, and the count of 1 stored here is what releases it when a
    // second one appears.
    if (count == 1 && selected == -1) {
        selected = 0;
        filter = HistorySenderFilter{0, 1, senders.front().fingerprint, senders.front().name};
    }
    if (selected < 0 || selected >= count) {
        selected = -1;
        filter = HistorySenderFilter{};
    }
    // A device found at a new position leaves the filter as it was; only this result is the
    // current position.
    return selected;
}

bool isEntryOfSender(const ClipboardEntry& entry, const HistorySender& sender)
{
    return entry.fingerprint == sender.fingerprint;
}

QString shortenSenderName(const QString& name)
{
    // 32 units stay whole; 33 are cut to 29 and the dots, or to 28 when the 29th unit begins a
    // surrogate pair.
    if (name.size() <= kChipNameMax) return name;
    // Never half a character: a pair cut in two would show as a broken glyph.
    const qsizetype kept = name.at(kChipNameKept - 1).isHighSurrogate() ? kChipNameKept - 1 : kChipNameKept;
    return name.left(kept) + QStringLiteral("...");
}

} // namespace loomtide
