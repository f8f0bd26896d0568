/*
 * Pins down the pure address helpers with tables of input and expected output; no sockets or
 * interfaces are touched. The two parsers differ in strictness: canonicalIpv4 refuses odd
 * spellings by returning nullopt, while ipv4ToInt accepts oversized pieces and throws Error on
 * text it can't split into numbers. The remaining tests cover which interface addresses may be
 * used or scanned, how addresses are ordered, and how they are thinned to one per subnet. Several
 * rows sit right at a boundary, so a changed comparison fails by name.
 */
#include "core/util/error.h"
#include "network/discovery/network_addresses.h"

#include <gtest/gtest.h>

namespace loomtide {
namespace {

TEST(NetworkAddresses, PrivateIpv4Table)
{
    // Each private block is tested just inside and just outside: 172.16 and 172.31 belong, 172.15
    // and 172.32 don't. Loopback, link-local and 100.64 addresses count as not private, and so
    // does an IPv4 address wrapped in IPv6. Malformed text gives false instead of an exception,
    // even with a single trailing blank.
    const std::vector<std::pair<QString, bool>> cases = {
        {"10.0.0.1", true},    {"192.168.1.5", true},
        {"172.16.0.1", true},  {"172.31.255.255", true},
        {"172.15.0.1", false}, {"172.32.0.1", false},
        {"127.0.0.1", false},  {"169.254.3.4", false},
        {"100.64.1.1", false}, {"192.169.1.1", false},
        {"fe80::1", false},    {"::ffff:10.0.0.1", false},
        {"not an ip", false},  {"", false},
        {"10.0.0", false},     {"10.1", false},
        {"10.0.0.256", false}, {"10.0.0.1 ", false},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(isPrivateIpv4Address(address), expected) << address.toStdString();
}

// Addresses from outside reach a URL only in the one form that every parser reads alike.
TEST(NetworkAddresses, CanonicalIpv4Table)
{
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"10.0.0.1", "10.0.0.1"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"192.168.1.77", "192.168.1.77"},
        // Leading zeros: octal to inet_aton and to the URL parser.
        {"010.8.8.8", std::nullopt},
        {"172.016.8.8", std::nullopt},
        {"10.0.0.01", std::nullopt},
        {"192.168.001.010", std::nullopt},
        {"00.0.0.0", std::nullopt},
        // Other bases.
        {"0x0a.0.0.1", std::nullopt},
        {"0xa000001", std::nullopt},
        {"012.0.0.1", std::nullopt},
        // Short forms and whole numbers.
        {"10.1", std::nullopt},
        {"10.0.1", std::nullopt},
        {"167772161", std::nullopt},
        {"10.0.0.1.", std::nullopt},
        {".10.0.0.1", std::nullopt},
        {"10..0.1", std::nullopt},
        {"10.0.0.1.5", std::nullopt},
        // Blanks and other characters.
        {" 10.0.0.1", std::nullopt},
        {"10.0.0.1 ", std::nullopt},
        {"10.0. 0.1", std::nullopt},
        {"10.0.0.1\n", std::nullopt},
        {QStringLiteral("10.0.0.\u0661"), std::nullopt},
        {QStringLiteral("\uff11\uff10.0.0.1"), std::nullopt},
        {"+10.0.0.1", std::nullopt},
        {"-1.0.0.1", std::nullopt},
        {"10.0.0.1:80", std::nullopt},
        {"10.0.0.1/24", std::nullopt},
        // Out of range.
        {"10.0.0.256", std::nullopt},
        {"256.0.0.1", std::nullopt},
        {"10.0.0.1000", std::nullopt},
        {"4294967296", std::nullopt},
        // Not IPv4 at all.
        {"", std::nullopt},
        {"host.local", std::nullopt},
        {"::ffff:10.0.0.1", std::nullopt},
        {"fe80::1", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(canonicalIpv4(text), expected) << text.toStdString();
}

TEST(NetworkAddresses, UsableAndScanEligible)
{
    NetworkInterfaceAddress entry{"192.168.1.5", "eth0", 2, 24, true, true};
    EXPECT_TRUE(isUsable(entry));
    EXPECT_TRUE(isScanEligible(entry));
    // A prefix of 32 covers a single host, so there are no neighbours to sweep, yet the address
    // itself still works.
    entry.prefixLength = 32;
    EXPECT_TRUE(isUsable(entry));
    EXPECT_FALSE(isScanEligible(entry));
    // An unknown prefix length must not be treated like 32: the address stays eligible.
    entry.prefixLength.reset();
    EXPECT_TRUE(isScanEligible(entry));
    // Scan eligibility includes usability, so losing the preferred flag turns off both.
    entry.isPreferred = false;
    EXPECT_FALSE(isUsable(entry));
    EXPECT_FALSE(isScanEligible(entry));
    // The missing prefix is printed as null, and the number after # is the interface index.
    EXPECT_EQ(toString(NetworkInterfaceAddress{"10.0.0.5", "wlan0", 3, std::nullopt, true, false}),
              "10.0.0.5/null (wlan0 #3, up: true, preferred: false)");
    EXPECT_EQ(toString(NetworkInterfaceAddress{"10.0.0.5", "tun0", 7, 32, false, true}),
              "10.0.0.5/32 (tun0 #7, up: false, preferred: true)");
}

TEST(NetworkAddresses, OrderTable)
{
    struct Case {
        QStringList list;
        std::optional<QString> preferred;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt, {}},
        {{}, "192.168.1.23", {"192.168.1.23"}},
        {{"10.0.0.5", "192.168.1.1"}, "192.168.1.23", {"192.168.1.23", "10.0.0.5", "192.168.1.1"}},
        {{"192.168.1.1", "10.0.0.5"}, "192.168.1.23", {"192.168.1.23", "10.0.0.5", "192.168.1.1"}},
        // A gateway-like Wi-Fi address is not put first.
        {{"10.0.0.5", "192.168.1.1"}, "192.168.1.1", {"10.0.0.5", "192.168.1.1"}},
        {{"192.168.1.1", "10.0.0.5", "10.0.0.1", "172.16.0.9"},
         std::nullopt,
         {"10.0.0.5", "172.16.0.9", "192.168.1.1", "10.0.0.1"}},
        // The preferred address found in the list is not repeated.
        {{"10.0.0.5", "192.168.1.23"}, "192.168.1.23", {"192.168.1.23", "10.0.0.5"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orderAddresses(c.list, c.preferred), c.expected) << c.list.join(",").toStdString();
}

TEST(NetworkAddresses, Ipv4Conversions)
{
    EXPECT_EQ(ipv4ToInt("192.168.1.5"), 3232235781LL);
    EXPECT_EQ(ipv4ToInt("0.0.0.0"), 0);
    EXPECT_EQ(ipv4ToInt("10.0.0.300"), 167772460LL); // pieces are not range-tested
    EXPECT_EQ(ipv4ToInt("1.2.3.4.99"), 16909060LL);  // a fifth piece is ignored
    // The fifth piece is ignored for the value but must still be a number, which is why 1.2.3.4.x
    // throws while 1.2.3.4.99 doesn't.
    for (const QString bad : {"1.2.3", "a.b.c.d", "1.2.3.x", "1.2.3.4.x", ""}) {
        EXPECT_THROW(ipv4ToInt(bad), Error) << bad.toStdString();
    }
    EXPECT_EQ(intToIpv4(3232235781LL), "192.168.1.5");
    // The top address doesn't fit a signed 32-bit integer, so these conversions need the 64-bit
    // type.
    EXPECT_EQ(intToIpv4(0xFFFFFFFFLL), "255.255.255.255");
    EXPECT_EQ(intToIpv4(ipv4ToInt("172.16.254.3")), "172.16.254.3");
}

TEST(NetworkAddresses, SubnetSeeds)
{
    EXPECT_EQ(subnetSeeds({"192.168.1.5", "192.168.1.9", "10.0.0.2"}), QStringList({"192.168.1.5", "10.0.0.2"}));
    EXPECT_EQ(subnetSeeds({"10.0.1.2", "10.0.0.2", "10.0.1.200"}), QStringList({"10.0.1.2", "10.0.0.2"}));
    EXPECT_EQ(subnetSeeds({}), QStringList());
}

} // namespace
} // namespace loomtide
