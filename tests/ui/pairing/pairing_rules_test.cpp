#include "pairing_test_support.h"

#include "ui/pages/pairing/pairing_rules.h"

#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

// The address as typed: host before the first colon, the port only when the second piece is a
// decimal number, nothing for an empty text.
TEST(PairingRulesTest, LookupAddressTable)
{
    const int setting = 41282;
    const struct {
        const char* text;
        std::optional<LookupAddress> expected;
    } cases[] = {
        {"10.0.0.5", LookupAddress{QStringLiteral("10.0.0.5"), setting}},
        {"10.0.0.5:5000", LookupAddress{QStringLiteral("10.0.0.5"), 5000}},
        {"10.0.0.5:x", LookupAddress{QStringLiteral("10.0.0.5"), setting}},
        {"10.0.0.5:", LookupAddress{QStringLiteral("10.0.0.5"), setting}},
        {"10.0.0.5:+80", LookupAddress{QStringLiteral("10.0.0.5"), setting}},
        {"10.0.0.5: 80", LookupAddress{QStringLiteral("10.0.0.5"), setting}},
        {"host:1:2", LookupAddress{QStringLiteral("host"), 1}},
        // No range test here: the request fails instead.
        {"10.0.0.5:99999", LookupAddress{QStringLiteral("10.0.0.5"), 99999}},
        // An IPv6 literal is cut at its first colon.
        {"fe80::1", LookupAddress{QStringLiteral("fe80"), setting}},
        // Taken as typed, blanks included.
        {" 10.0.0.5 ", LookupAddress{QStringLiteral(" 10.0.0.5 "), setting}},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseLookupAddress(QString::fromUtf8(c.text), setting), c.expected) << c.text;
}

// Any favourite with the device's fingerprint hides it, paired or not, hidden or not; the order
// is the order found.
TEST(PairingRulesTest, CandidatesLeaveOutFavourites)
{
    NearbyDevicesState nearby;
    for (const auto& [name, ip] : {std::pair{"A", "10.0.0.1"}, {"B", "10.0.0.2"}, {"C", "10.0.0.3"}, {"D", "10.0.0.4"}})
        nearby.devices.insertOrAssign(QString::fromLatin1(ip),
                                      device(QString::fromLatin1(name), QString::fromLatin1(ip)));
    FavoriteDevice unpaired = favorite(QStringLiteral("B"));
    unpaired.pairId.reset();
    FavoriteDevice hidden = favorite(QStringLiteral("D"));
    hidden.hideDevice = true;
    // Only an exact fingerprint counts.
    FavoriteDevice otherCase = favorite(QStringLiteral("c"), QStringLiteral("FP-C"));

    const std::vector<Device> candidates = unpairedCandidates(nearby, {unpaired, hidden, otherCase});
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].alias, QStringLiteral("A"));
    EXPECT_EQ(candidates[1].alias, QStringLiteral("C"));

    EXPECT_TRUE(unpairedCandidates(nearby, {favorite(QStringLiteral("A")), favorite(QStringLiteral("B")),
                                            favorite(QStringLiteral("C")), favorite(QStringLiteral("D"))})
                    .empty());
}

TEST(PairingRulesTest, DisplayNameCompactPageAndReorderTarget)
{
    FavoriteDevice f = favorite(QStringLiteral("Laptop"));
    EXPECT_EQ(favoriteDisplayName(f), QStringLiteral("Laptop"));
    f.editedAlias = QStringLiteral(" Mine ");
    EXPECT_EQ(favoriteDisplayName(f), QStringLiteral(" Mine "));

    EXPECT_TRUE(pairingRequestCompact(605));
    EXPECT_FALSE(pairingRequestCompact(606));

    // Reported (from, to), to counted before the row was taken out.
    const struct {
        int from, to, target;
    } moves[] = {{0, 3, 2}, {2, 0, 0}, {1, 2, 1}, {1, 1, 1}, {0, 1, 0}, {2, 1, 1}};
    for (const auto& m : moves)
        EXPECT_EQ(reorderTarget(m.from, m.to), m.target) << m.from << "->" << m.to;
}

} // namespace
} // namespace loomtide::test
