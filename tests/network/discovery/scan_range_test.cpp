/*
 * Checks the text-to-range parser and the functions that turn a seed or a range into the addresses
 * to probe. A range is an inclusive pair of integers, and an empty vector means the text was
 * refused. The candidate functions take the favourites as a set and ask a callback about known
 * devices, so small lambdas can play the registry here.
 */
#include "network/discovery/scan_range.h"

#include "network/discovery/network_addresses.h"

#include <gtest/gtest.h>

using namespace loomtide;

namespace {

struct RangeCase {
    const char* text;
    const char* start; // nullptr: no pair
    const char* end;
};

} // namespace

TEST(ParseIpRangeTest, Table)
{
    // A range must pass several tests at once: valid octets, start not after end, both ends in one
    // private block, and at most 65,536 addresses. The size rows sit on either side of that limit.
    // In the short form the end replaces the last octet of the start and keeps its low 8 bits, so
    // 300 becomes 300 - 256 = 44; a full address gets no such leniency.
    const RangeCase cases[] = {
        {"192.168.1.10-50", "192.168.1.10", "192.168.1.50"},
        {"10.0.0.200-10.0.1.20", "10.0.0.200", "10.0.1.20"},
        {"10.0.0.5 - 10.0.0.9", "10.0.0.5", "10.0.0.9"},
        {"10.0.0.5-300", "10.0.0.5", "10.0.0.44"}, // low 8 bits of the short end
        {"192.168.1.7-7", "192.168.1.7", "192.168.1.7"},
        {"172.16.0.1-172.31.255.254", nullptr, nullptr},               // over 65,536 addresses
        {"172.16.0.0-172.16.255.255", "172.16.0.0", "172.16.255.255"}, // exactly 65,536
        {"10.0.0.0-10.1.0.0", nullptr, nullptr},                       // 65,537
        {"192.168.1.50-10", nullptr, nullptr},                         // end before start
        {"192.168.1.50-192.168.1.10", nullptr, nullptr},
        {"300.1.1.1-5", nullptr, nullptr}, // an octet beyond 255 would wrap into a public address
        {"192.168.1.1-192.168.1.256", nullptr, nullptr},
        {"0.0.0.0-255.255.255.255", nullptr, nullptr},
        {"8.8.8.1-20", nullptr, nullptr},              // public
        {"10.255.255.250-11.0.0.5", nullptr, nullptr}, // leaves its private block
        {"172.15.255.250-172.16.0.5", nullptr, nullptr},
        {"192.168.0.1-192.169.0.1", nullptr, nullptr},
        {"192.168.1.1", nullptr, nullptr},     // one piece
        {"192.168.1.1-2-3", nullptr, nullptr}, // three pieces
        {"192.168.1-5", nullptr, nullptr},     // three dotted pieces
        {"192.168.1.1.1-5", nullptr, nullptr},
        {"192.168.1.x-5", nullptr, nullptr},
        {"192.168.1.1-x", nullptr, nullptr},
        {"192.168.1.1-", nullptr, nullptr},
        {"-5", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"192.168..1-5", nullptr, nullptr},
        {"192.168.1.+1-5", nullptr, nullptr},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<int64_t> range = parseIpRange(QString::fromUtf8(c.text));
        if (!c.start) {
            EXPECT_TRUE(range.empty());
            // A refused range has no elements, so the indexing further down must not be reached.
            continue;
        }
        ASSERT_EQ(range.size(), 2u);
        EXPECT_EQ(intToIpv4(range[0]), QString::fromUtf8(c.start));
        EXPECT_EQ(intToIpv4(range[1]), QString::fromUtf8(c.end));
    }
    // Both ends count: .200 to .255 gives 56 addresses and .0 to .20 gives 21, together 77.
    const std::vector<int64_t> wide = parseIpRange(QStringLiteral("10.0.0.200-10.0.1.20"));
    EXPECT_EQ(wide[1] - wide[0] + 1, 77);
}

TEST(IsUsableHostTest, Table)
{
    // Judged by the last octet, with 0 and 255 refused. Malformed text yields false here, whereas
    // ipv4ToInt throws on the same "1.2.3".
    const std::pair<const char*, bool> cases[] = {
        {"192.168.1.1", true}, {"192.168.1.254", true}, {"192.168.1.0", false}, {"192.168.1.255", false},
        {"10.0.1.0", false},   {"garbage", false},      {"1.2.3", false},       {"", false},
    };
    for (const auto& [address, usable] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(isUsableHost(QString::fromUtf8(address)), usable);
    }
}

TEST(SweepCandidatesTest, ExcludesSeedFavouritesAndKnownDevices)
{
    // The second favourite lies in another subnet and must not affect the count: 254 less the
    // seed, .5 and .200 is 251.
    const std::set<QString> favourites{QStringLiteral("192.168.1.5"), QStringLiteral("10.0.0.9")};
    const QStringList out = sweepCandidates(QStringLiteral("192.168.1.23"), favourites,
                                            [](const QString& ip) { return ip == QLatin1String("192.168.1.200"); });
    EXPECT_EQ(out.size(), 254 - 3);
    // First and last show that both ends of the host range are swept, in ascending order.
    EXPECT_EQ(out.first(), QStringLiteral("192.168.1.1"));
    EXPECT_EQ(out.last(), QStringLiteral("192.168.1.254"));
    for (const char* excluded : {"192.168.1.23", "192.168.1.5", "192.168.1.200", "192.168.1.0", "192.168.1.255"})
        EXPECT_FALSE(out.contains(QString::fromUtf8(excluded))) << excluded;
}

TEST(SweepCandidatesTest, SeedAloneWhenEverythingIsKnown)
{
    // The callback reports every other host as known. Instead of an empty list the seed comes
    // back, although it is normally excluded.
    const QStringList out = sweepCandidates(QStringLiteral("10.1.2.3"), {},
                                            [](const QString& ip) { return ip != QLatin1String("10.1.2.3"); });
    EXPECT_EQ(out, QStringList{QStringLiteral("10.1.2.3")});
}

TEST(RangeScanCandidatesTest, SkipsUnusableFavouritesAndKnown)
{
    // The range crosses a /24 border and holds six addresses. 1.254 is known, 1.255 and 2.0 aren't
    // usable hosts and 2.1 is a favourite, which leaves 1.253 and 2.2.
    const std::vector<int64_t> range = parseIpRange(QStringLiteral("192.168.1.253-192.168.2.2"));
    ASSERT_EQ(range.size(), 2u);
    const QStringList out = rangeScanCandidates(range[0], range[1], {QStringLiteral("192.168.2.1")},
                                                [](const QString& ip) { return ip == QLatin1String("192.168.1.254"); });
    EXPECT_EQ(out, (QStringList{QStringLiteral("192.168.1.253"), QStringLiteral("192.168.2.2")}));
}
