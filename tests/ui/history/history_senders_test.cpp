/*
 * Checks how history entries and favourites are turned into a list of senders, how a chosen sender
 * survives changes to that list, and how long names are shortened. Small builders make the
 * entries, favourites and sender lists. The filter test applies the same filter object to one list
 * after another, because each application both returns the selected index and updates the filter
 * for the next.
 */
#include "ui/pages/history/history_senders.h"

#include <gtest/gtest.h>

namespace loomtide {
namespace {

ClipboardEntry entryFrom(const char* id, std::optional<QString> fingerprint, std::optional<QString> alias = {})
{
    ClipboardEntry entry;
    entry.id = QString::fromLatin1(id);
    entry.text = QStringLiteral("t");
    entry.fingerprint = std::move(fingerprint);
    entry.alias = std::move(alias);
    // False even for entries without a fingerprint, so it is the missing fingerprint alone that
    // marks this device as the sender.
    entry.pasted = false;
    return entry;
}

FavoriteDevice favorite(const char* fingerprint, const char* alias, std::optional<QString> edited = {},
                        DeviceType type = DeviceType::linux)
{
    FavoriteDevice device;
    device.id = QString::fromLatin1(fingerprint) + QStringLiteral("-id");
    device.fingerprint = QString::fromLatin1(fingerprint);
    device.alias = QString::fromLatin1(alias);
    device.editedAlias = std::move(edited);
    device.deviceType = type;
    return device;
}

QStringList names(const std::vector<HistorySender>& senders)
{
    QStringList out;
    for (const auto& s : senders)
        out << s.name;
    return out;
}

// Fixes this device's name and type, so that the tests vary only entries and favourites.
std::vector<HistorySender> senders(const std::vector<ClipboardEntry>& entries,
                                   const std::vector<FavoriteDevice>& favorites = {})
{
    return buildHistorySenders(entries, favorites, QStringLiteral("This Device"), DeviceType::windows);
}

// Names: a favourite's own name wins, then its alias, then the newest entry's alias, then "Unknown";
// favourites lead in the user's order, this device comes last.
TEST(HistorySenders, NamesOrderAndThisDevice)
{
    // Entries are listed newest first. Sender aa occurs twice and must appear once, under "Phone
    // new" from the first of its entries.
    const std::vector<ClipboardEntry> entries{
        entryFrom("1", QStringLiteral("aa"), QStringLiteral("Phone new")),
        entryFrom("2", std::nullopt),
        entryFrom("3", QStringLiteral("bb"), QStringLiteral("Laptop")),
        entryFrom("4", QStringLiteral("cc")),
        entryFrom("5", QStringLiteral("aa"), QStringLiteral("Phone old")),
        entryFrom("6", QStringLiteral("dd"), QStringLiteral("Tablet")),
    };
    // Favourite zz has no entry in the history and so gets no place in the list. Favourite dd has
    // three possible names, of which the user's own "My tablet" wins over "Tab" and the entry's
    // "Tablet".
    const std::vector<FavoriteDevice> favorites{favorite("dd", "Tab", QStringLiteral("My tablet"), DeviceType::android),
                                                favorite("zz", "Gone"), favorite("bb", "Laptop plain")};
    const auto list = senders(entries, favorites);
    // Favourites dd and bb lead, then aa and cc follow in the order of their newest entries,
    // although those entries are newer than dd's and bb's or lie between them.
    EXPECT_EQ(names(list), (QStringList{"My tablet", "Laptop plain", "Phone new", "Unknown", "This Device"}));
    EXPECT_EQ(list[0].deviceType, DeviceType::android);
    EXPECT_EQ(list[1].deviceType, DeviceType::linux);
    // The type comes from the favourite, so a sender known only from entries has none.
    EXPECT_FALSE(list[2].deviceType.has_value());
    EXPECT_FALSE(list[4].fingerprint.has_value());
    EXPECT_EQ(list[4].deviceType, DeviceType::windows);
    // This device is listed only when it has an entry of its own.
    EXPECT_TRUE(senders({}).empty());
}

// Indexes count from 0 in the sender list, and -1 stands for all senders.
struct FilterCase {
    const char* what;
    std::vector<const char*> before; // fingerprints of the senders when the chip was chosen
    int chosen;                      // -2: nothing chosen by the user
    std::vector<const char*> after;  // the senders now
    int expected;                    // the chosen chip now
};

std::vector<HistorySender> sendersOf(const std::vector<const char*>& fingerprints)
{
    std::vector<HistorySender> out;
    for (const char* fp : fingerprints) {
        HistorySender sender;
        // "self" becomes a sender without a fingerprint. The string_view compares the characters;
        // == on two const char pointers would compare addresses.
        if (std::string_view(fp) != "self") sender.fingerprint = QString::fromLatin1(fp);
        sender.name = QString::fromLatin1(fp).toUpper();
        out.push_back(sender);
    }
    return out;
}

TEST(HistorySenderFilter, Table)
{
    // For example, b has index 1 in a, b, c. When d arrives in front, the list is d, a, b, c and
    // the expected index is 2: the choice follows the device and not the position.
    const std::vector<FilterCase> cases{
        {"empty history", {}, -2, {}, -1},
        {"one device is chosen by itself", {}, -2, {"a"}, 0},
        {"a second device brings back all", {"a"}, -2, {"b", "a"}, -1},
        {"a device tapped while alone also gives way", {"a"}, 0, {"a", "b"}, -1},
        {"the second of three stays chosen when a fourth arrives", {"a", "b", "c"}, 1, {"d", "a", "b", "c"}, 2},
        {"and when the favourites are reordered", {"a", "b", "c"}, 1, {"b", "c", "a"}, 0},
        {"all stays all", {"a", "b"}, -1, {"c", "a", "b"}, -1},
        {"the chosen device's last entry gone: all", {"a", "b", "c"}, 1, {"a", "c"}, -1},
        {"gone, one left: that one", {"a", "b"}, 1, {"a"}, 0},
        {"this device is found again too", {"a", "self"}, 1, {"b", "a", "self"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HistorySenderFilter filter;
        // Builds before the choice, as the tab does.
        const auto before = sendersOf(c.before);
        // With nothing chosen by the user, this call alone sets the filter. A single sender is
        // then selected automatically, and the next list shows that this gives way when a second
        // one arrives.
        applyHistorySenderFilter(before, filter);
        if (c.chosen == -1) filter = HistorySenderFilter{-1, static_cast<int>(before.size()), {}, {}};
        // A user's choice replaces what the build above left in the filter. It stores the index,
        // the number of senders at that moment, and the fingerprint and name of the chosen one.
        if (c.chosen >= 0)
            filter = HistorySenderFilter{c.chosen, static_cast<int>(before.size()),
                                         before[static_cast<std::size_t>(c.chosen)].fingerprint,
                                         before[static_cast<std::size_t>(c.chosen)].name};
        const auto after = sendersOf(c.after);
        const int selected = applyHistorySenderFilter(after, filter);
        EXPECT_EQ(selected, c.expected);
        if (selected == -1) {
            // Falling back to all must also clear the stored sender, so that nothing of the old
            // choice is left for later builds.
            EXPECT_EQ(filter, HistorySenderFilter{});
        } else {
            EXPECT_EQ(filter.fingerprint, after[static_cast<std::size_t>(selected)].fingerprint);
        }
        // The next build agrees with this one.
        EXPECT_EQ(applyHistorySenderFilter(after, filter), selected);
    }
}

// A name may have 32 units. A longer one keeps at most 29 and gets three dots, which makes 32
// again: 26 letters and "012" are the 29 units kept below.
TEST(HistorySenders, ShortenSenderNameCountsUtf16Units)
{
    const QString name32 = QString(32, QLatin1Char('x'));
    EXPECT_EQ(shortenSenderName(name32), name32);
    const QString name33 = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456");
    // Guards the hand-typed literal: the case only tests the limit if it is exactly one unit over.
    ASSERT_EQ(name33.size(), 33);
    EXPECT_EQ(shortenSenderName(name33), QStringLiteral("abcdefghijklmnopqrstuvwxyz012..."));
    // 16 emoji are 32 units; one more is too long.
    const QString emoji = QStringLiteral("😀");
    // Seventeen emoji are 34 units; 14 whole ones take 28, so with the dots the result has 31
    // units, one below the limit.
    EXPECT_EQ(shortenSenderName(emoji.repeated(16)), emoji.repeated(16));
    // Cut at 29 units would split the 15th in two: it goes whole.
    EXPECT_EQ(shortenSenderName(emoji.repeated(17)), emoji.repeated(14) + QStringLiteral("..."));
}

} // namespace
} // namespace loomtide
