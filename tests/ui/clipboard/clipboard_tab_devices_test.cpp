/*
 * Tests the plain functions that sort devices into a visible and another list, and those that work
 * out names, short addresses and transfer progress. Small builders make the input with just the
 * fields that matter, so no network or window is needed. Favourites are tied to devices by
 * fingerprint, sessions to a device by its address, and progress to a file by a "session/file"
 * key; the test data has to agree on these for a row to mean anything.
 */
#include "ui/pages/clipboard/clipboard_tab_devices.h"

#include <QHash>
#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

// The fingerprint stands for the peer and the ip for one of its addresses, so two devices with the
// same fingerprint are one peer reached in two ways. The alias follows the ip unless one is given.
Device device(const QString& ip, const QString& fingerprint, DeviceType type = DeviceType::linux,
              const QString& alias = {})
{
    return Device{ip, 41282, fingerprint, alias.isEmpty() ? QStringLiteral("dev-") + ip : alias, std::nullopt, type};
}

FavoriteDevice favorite(const QString& fingerprint, bool paired = true, bool hidden = false)
{
    FavoriteDevice f;
    f.id = QStringLiteral("id-") + fingerprint;
    f.fingerprint = fingerprint;
    f.alias = QStringLiteral("fav-") + fingerprint;
    // Left unset otherwise: the entry is then a favourite that does not count as paired.
    if (paired) f.pairId = QStringLiteral("pair-") + fingerprint;
    f.hideDevice = hidden;
    return f;
}

// Addresses are unique within a row, so comparing them checks both which devices are listed and in
// what order.
QStringList ipsOf(const std::vector<Device>& devices)
{
    QStringList ips;
    for (const Device& d : devices)
        ips << d.ip;
    return ips;
}

// A set of types is stored as one bit per enum value, so the values must keep their positions for
// stored settings to keep their meaning.
int bit(DeviceType type)
{
    return 1 << static_cast<int>(type);
}

// In each row, every device ends up in exactly one of the two lists, so hiding moves a device and
// does not drop it.
struct DerivationCase {
    const char* name;
    std::vector<Device> devices;
    std::vector<FavoriteDevice> favorites;
    // Having a favourite is what counts: in the row for this setting, device 3 has one without a
    // pairId and stays visible.
    bool hideUnpaired;
    // One bit per type to hide, as bit() makes them; 0 hides none.
    int hideDeviceTypes;
    QStringList visible;
    QStringList other;
};

// Each row: the registry (in insertion order), favourites and the three settings, and the two lists.
TEST(ClipboardTabDevicesTest, DerivationTable)
{
    // Favourites d and b over devices 1 to 4 give 4, 2 and then the rest in registry order, 1, 3.
    // When peer a has addresses 1 and 3 and b has 2, just the first address of a moves forward,
    // giving 1, 2, 3. A hidden type wins over being a favourite, and the ordering applies to the
    // other list as well.
    const std::vector<DerivationCase> cases{
        {"nothing hidden keeps the registry's order",
         {device("1", "a"), device("2", "b")},
         {},
         false,
         0,
         {"1", "2"},
         {}},
        {"a hidden type beats a favourite",
         {device("1", "a", DeviceType::android), device("2", "b")},
         {favorite("a")},
         false,
         bit(DeviceType::android),
         {"2"},
         {"1"}},
        {"hideDevice moves a favourite of a shown type",
         {device("1", "a"), device("2", "b")},
         {favorite("a", true, true)},
         false,
         0,
         {"2"},
         {"1"}},
        {"hideUnpaired moves devices without a favourite",
         {device("1", "a"), device("2", "b"), device("3", "c")},
         {favorite("b"), favorite("c", false)},
         true,
         0,
         {"2", "3"},
         {"1"}},
        {"favourites first in the favourites' order",
         {device("1", "a"), device("2", "b"), device("3", "c"), device("4", "d")},
         {favorite("d"), favorite("b")},
         false,
         0,
         {"4", "2", "1", "3"},
         {}},
        {"only the first address of a peer moves forward",
         {device("1", "a"), device("2", "b"), device("3", "a")},
         {favorite("a"), favorite("b")},
         false,
         0,
         {"1", "2", "3"},
         {}},
        {"a second address behind others stays behind",
         {device("1", "x"), device("2", "a"), device("3", "a")},
         {favorite("a")},
         false,
         0,
         {"2", "1", "3"},
         {}},
        {"fingerprints compare case-sensitively",
         {device("1", "x"), device("2", "AB")},
         {favorite("ab")},
         true,
         0,
         {},
         {"1", "2"}},
        {"both lists are ordered favourites first",
         {device("1", "x", DeviceType::ios), device("2", "a", DeviceType::ios)},
         {favorite("a")},
         false,
         bit(DeviceType::ios),
         {},
         {"2", "1"}},
        {"stored bits of types the menu never offers are honoured",
         {device("1", "a", DeviceType::linux), device("2", "b", DeviceType::unknown),
          device("3", "c", DeviceType::thisDevice), device("4", "d", DeviceType::windows)},
         {},
         false,
         bit(DeviceType::linux) | bit(DeviceType::unknown) | bit(DeviceType::thisDevice),
         {"4"},
         {"1", "2", "3"}},
        {"hiding the four offered types leaves linux and unknown listed",
         {device("1", "a", DeviceType::android), device("2", "b", DeviceType::ios), device("3", "c", DeviceType::mac),
          device("4", "d", DeviceType::windows), device("5", "e", DeviceType::linux),
          device("6", "f", DeviceType::unknown)},
         {},
         false,
         0b1111,
         {"5", "6"},
         {"1", "2", "3", "4"}},
    };
    for (const DerivationCase& c : cases) {
        // Keyed by address, so a peer with two addresses has two entries. Insertion order is part
        // of the input here.
        OrderedMap<QString, Device> registry;
        for (const Device& d : c.devices)
            registry.insertOrAssign(d.ip, d);
        const ClipboardTabDevices out =
            deriveClipboardTabDevices(registry, c.favorites, c.hideUnpaired, c.hideDeviceTypes);
        // These checks do not stop the loop, and the name tells which row failed.
        EXPECT_EQ(ipsOf(out.visible), c.visible) << c.name;
        EXPECT_EQ(ipsOf(out.other), c.other) << c.name;
    }
}

TEST(ClipboardTabDevicesTest, HiddenTypesFromBitsInTypeOrder)
{
    EXPECT_EQ(hiddenDeviceTypesFromBits(0), std::vector<DeviceType>{});
    // The bits are given as windows, android but come back by enum value, android first.
    EXPECT_EQ(hiddenDeviceTypesFromBits(bit(DeviceType::windows) | bit(DeviceType::android)),
              (std::vector<DeviceType>{DeviceType::android, DeviceType::windows}));
    // Bits beyond the seven types mean nothing.
    EXPECT_EQ(hiddenDeviceTypesFromBits(1 << 9 | bit(DeviceType::thisDevice)),
              std::vector<DeviceType>{DeviceType::thisDevice});
}

TEST(ClipboardTabDevicesTest, ShortIpText)
{
    // The part after the last dot is kept; without a dot it is the whole text, and an empty
    // address leaves just the sign.
    EXPECT_EQ(shortIpText("192.168.0.1"), "#1");
    EXPECT_EQ(shortIpText("10.0.0.254"), "#254");
    EXPECT_EQ(shortIpText("localhost"), "#localhost");
    EXPECT_EQ(shortIpText(""), "#");
}

TEST(ClipboardTabDevicesTest, NameAndPairing)
{
    // The name is chosen in order: the favourite's edited alias, then its own alias, then what the
    // device announced. A null favourite means there is none.
    const Device d = device("1", "a", DeviceType::linux, "Announced");
    FavoriteDevice f = favorite("a", false);
    EXPECT_EQ(deviceDisplayName(d, nullptr), "Announced");
    EXPECT_EQ(deviceDisplayName(d, &f), "fav-a");
    f.editedAlias = "Kitchen";
    EXPECT_EQ(deviceDisplayName(d, &f), "Kitchen");
    EXPECT_FALSE(isPairedFavorite(nullptr));
    EXPECT_FALSE(isPairedFavorite(&f)); // a favourite without the peer's token is not paired
    f.pairId = "token";
    EXPECT_TRUE(isPairedFavorite(&f));
}

// The id is also used as the key in the session's files and in the progress table, so the three
// must match.
ReceivingFile receiving(const QString& id, qint64 size, FileStatus status = FileStatus::sending)
{
    ReceivingFile file;
    file.file.id = id;
    file.file.size = size;
    file.status = status;
    return file;
}

SendingFile sending(const QString& id, qint64 size, bool token)
{
    SendingFile file;
    file.file.id = id;
    file.file.size = size;
    // A file without a token is left out of the sending progress, both its size and its fraction.
    if (token) file.token = QStringLiteral("t-") + id;
    return file;
}

struct Progress {
    QHash<QString, double> fractions; // "session/file" → fraction
    // The returned function reads this object when it is called, so it must not outlive it, and
    // later changes to fractions are seen. A file with no entry counts as 0.0.
    FileProgress fn() const
    {
        return [this](const QString& s, const QString& f) { return fractions.value(s + '/' + f, 0.0); };
    }
};

TEST(ClipboardTabDevicesTest, ReceiveProgressTable)
{
    ReceiveSessionState session;
    session.sessionId = "r";
    session.sender = device("10.0.0.2", "a");
    Progress progress;

    // No value means that no session concerns this address; 0.0 means there is one but nothing has
    // moved yet.
    EXPECT_EQ(receiveProgressFor(std::nullopt, "10.0.0.2", progress.fn()), std::nullopt) << "no session";
    EXPECT_EQ(receiveProgressFor(session, "10.0.0.2", progress.fn()), 0.0) << "a session without files";
    EXPECT_EQ(receiveProgressFor(session, "10.0.0.20", progress.fn()), std::nullopt) << "another address";

    session.files.insertOrAssign("f1", receiving("f1", 1000));
    session.files.insertOrAssign("f2", receiving("f2", 3000));
    session.files.insertOrAssign("skip", receiving("skip", 5000, FileStatus::skipped));
    EXPECT_EQ(receiveProgressFor(session, "10.0.0.2", progress.fn()), 0.0) << "nothing moved yet";
    progress.fractions["r/f1"] = 1.0;
    progress.fractions["r/f2"] = 0.5;
    // Skipped bytes count in neither sum: (1000 + 1500) / 4000.
    EXPECT_DOUBLE_EQ(*receiveProgressFor(session, "10.0.0.2", progress.fn()), 2500.0 / 4000.0);
    // Each file's bytes round half away from zero: 0.0005 × 1000 = 0.5 → 1.
    progress.fractions["r/f1"] = 0.0005;
    progress.fractions["r/f2"] = 0;
    EXPECT_DOUBLE_EQ(*receiveProgressFor(session, "10.0.0.2", progress.fn()), 1.0 / 4000.0);

    ReceiveSessionState skippedOnly = session;
    // With the one file skipped the total is 0 bytes, and the result must be 0.0 and not the
    // outcome of 0 / 0.
    skippedOnly.files = {};
    skippedOnly.files.insertOrAssign("s", receiving("s", 100, FileStatus::skipped));
    EXPECT_EQ(receiveProgressFor(skippedOnly, "10.0.0.2", progress.fn()), 0.0) << "skipped only";

    ReceiveSessionState empty = session;
    empty.files = {};
    // A fraction of 1.0 over a size of 0 still gives a total of 0, so a finished empty file reads
    // 0.0 too.
    empty.files.insertOrAssign("z", receiving("z", 0));
    progress.fractions["r/z"] = 1.0;
    EXPECT_EQ(receiveProgressFor(empty, "10.0.0.2", progress.fn()), 0.0) << "zero sizes";
}

TEST(ClipboardTabDevicesTest, SendProgressTable)
{
    OrderedMap<QString, SendSessionState> sessions;
    Progress progress;
    EXPECT_EQ(sendProgressFor(sessions, "10.0.0.2", progress.fn()), std::nullopt) << "no session";

    SendSessionState other;
    other.sessionId = "o";
    other.target = device("10.0.0.3", "b");
    other.files.insertOrAssign("x", sending("x", 10, true));
    progress.fractions["o/x"] = 1.0;
    // Its file is complete, so a result of 1.0 below would mean that the target's address was
    // ignored.
    sessions.insertOrAssign("o", other);
    EXPECT_EQ(sendProgressFor(sessions, "10.0.0.2", progress.fn()), std::nullopt) << "a session to another address";

    SendSessionState push;
    push.sessionId = "p";
    push.target = device("10.0.0.2", "a");
    sessions.insertOrAssign("p", push);
    EXPECT_EQ(sendProgressFor(sessions, "10.0.0.2", progress.fn()), 0.0) << "a paste without files";

    push.files.insertOrAssign("a", sending("a", 1000, true));
    push.files.insertOrAssign("b", sending("b", 9000, false));
    // The map holds session values of its own, so push has to be put in again for its new files to
    // count.
    sessions.insertOrAssign("p", push);
    EXPECT_EQ(sendProgressFor(sessions, "10.0.0.2", progress.fn()), 0.0) << "nothing moved";
    progress.fractions["p/a"] = 0.25;
    progress.fractions["p/b"] = 1.0; // no token: not counted
    // 250 / 1000 = 0.25. Counting b as well would give (250 + 9000) / 10000 = 0.925, and counting
    // its size alone 0.025.
    EXPECT_DOUBLE_EQ(*sendProgressFor(sessions, "10.0.0.2", progress.fn()), 0.25);
    progress.fractions["p/a"] = 1.0;
    EXPECT_DOUBLE_EQ(*sendProgressFor(sessions, "10.0.0.2", progress.fn()), 1.0);

    // The first session to the address is the one shown.
    SendSessionState second = push;
    second.sessionId = "q";
    sessions.insertOrAssign("q", second);
    progress.fractions["q/a"] = 0.0;
    // The later session stands at 0.0, so 1.0 can come just from "p"; an average of the two would
    // be 0.5.
    EXPECT_DOUBLE_EQ(*sendProgressFor(sessions, "10.0.0.2", progress.fn()), 1.0);
}

TEST(ClipboardTabDevicesTest, PercentNeverReads100)
{
    // The percentage is rounded to the nearest whole number: 0.4 gives 0 and 98.5 gives 99.
    EXPECT_EQ(progressPercent(0.004), 0);
    EXPECT_EQ(progressPercent(0.5), 50);
    EXPECT_EQ(progressPercent(0.985), 99);
    // 99.5 would round to 100 and is held at 99, as is a complete transfer below.
    EXPECT_EQ(progressPercent(0.995), 99);
    EXPECT_EQ(progressPercent(1.0), 99);
}

} // namespace
} // namespace loomtide::test
