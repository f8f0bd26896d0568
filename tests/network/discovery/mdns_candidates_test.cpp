/*
 * Pins down how the addresses of a found service are ranked and filtered, and which texts are
 * advertised for this device. Scoring is tested alone first; the ordering test then builds on
 * those scores, since candidates are expected from the highest score to the lowest. The last test
 * covers the opposite direction, the TXT entries and the instance name, including the length limit
 * of the address list.
 */
#include "network/discovery/mdns_candidates.h"

#include <gtest/gtest.h>

using namespace loomtide;

TEST(MdnsCandidates, ScoresAddresses)
{
    const QStringList local{QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5")};
    struct Case {
        const char* address;
        std::optional<QString> known;
        QStringList locals;
        int score;
    };
    const std::vector<Case> cases{
        {"192.168.1.77", std::nullopt, local, 900},
        {"10.0.7.9", std::nullopt, local, 699},
        {"10.0.0.9", std::nullopt, local, 899},
        {"192.168.5.1", std::nullopt, local, 700},
        {"169.254.3.3", std::nullopt, local, 100},
        {"172.20.0.1", std::nullopt, local, 300},
        {"8.8.8.8", std::nullopt, local, 0},
        {"8.8.8.8", QStringLiteral("8.8.8.8"), local, 1000},
        {"172.20.0.1", QStringLiteral("172.20.0.1"), local, 1000},
        // A local address that is not a strict dotted quad matches nothing.
        {"192.168.1.7", std::nullopt, {QStringLiteral("192.168.1.256"), QStringLiteral("192.168.1")}, 300},
        {"172.32.0.1", std::nullopt, {}, 0},
        {"172.31.0.1", std::nullopt, {}, 300},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scoreCandidateAddress(QString::fromLatin1(c.address), c.known, c.locals), c.score) << c.address;
}

TEST(MdnsCandidates, OrdersDropsAndDeduplicates)
{
    const QStringList local{QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5")};
    auto service = [](const char* ip4, QStringList hosts) {
        MdnsServiceInfo s{QStringLiteral("Peer"), QStringLiteral("_corvel-loomtide._tcp"), 41282};
        // nullptr leaves the "ip4" entry out, while "" adds one with an empty value; both forms
        // occur below.
        if (ip4) s.txt.emplace_back(QStringLiteral("ip4"), QString::fromLatin1(ip4));
        s.hostAddresses = std::move(hosts);
        return s;
    };
    struct Case {
        MdnsServiceInfo service;
        std::optional<QString> known;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {service("10.0.7.9,192.168.1.77", {QStringLiteral("169.254.3.3")}),
         std::nullopt,
         {QStringLiteral("192.168.1.77"), QStringLiteral("10.0.7.9"), QStringLiteral("169.254.3.3")}},
        // Public addresses are never tried, whatever a responder advertises.
        {service("172.20.0.1, 8.8.8.8", {}), std::nullopt, {QStringLiteral("172.20.0.1")}},
        {service("fe80::1,host.local, 192.168.1.77", {QStringLiteral("192.168.1.77"), QStringLiteral("::1")}),
         std::nullopt,
         {QStringLiteral("192.168.1.77")}},
        {service("192.168.1.77,172.20.0.1", {}),
         QStringLiteral("172.20.0.1"),
         {QStringLiteral("172.20.0.1"), QStringLiteral("192.168.1.77")}},
        // Equal scores keep their collected order.
        {service("172.20.0.2,172.20.0.1", {QStringLiteral("172.20.0.3")}),
         std::nullopt,
         {QStringLiteral("172.20.0.2"), QStringLiteral("172.20.0.1"), QStringLiteral("172.20.0.3")}},
        {service(nullptr, {QStringLiteral("8.8.4.4")}), std::nullopt, {}},
        // Texts read as private in decimal but as public addresses by a URL parser, and other forms
        // that are not canonical, are dropped; the canonical one stays, once.
        {service("010.8.8.8,172.016.8.8,192.168.001.010,0xa.0.0.1,10.1,10.0.0.01,10.0.0.1",
                 {QStringLiteral("010.1.1.1"), QStringLiteral(" 10.0.0.2"), QStringLiteral("10.0.0.1")}),
         std::nullopt,
         {QStringLiteral("10.0.0.1")}},
        {service("", {}), std::nullopt, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(candidateAddresses(c.service, c.known, local), c.expected);
}

TEST(MdnsCandidates, TxtAttributesAndInstanceName)
{
    const QString fp(40, QLatin1Char('a'));
    // The IPv6 address in the middle is left out of "ip4", and the two IPv4 addresses keep their
    // order.
    auto txt =
        mdnsTxtAttributes(fp, {QStringLiteral("192.168.1.20"), QStringLiteral("fe80::1"), QStringLiteral("10.0.0.5")});
    ASSERT_EQ(txt.size(), 3u);
    EXPECT_EQ(txt[0], MdnsTxtEntry(QStringLiteral("v"), QStringLiteral("L10")));
    EXPECT_EQ(txt[1], MdnsTxtEntry(QStringLiteral("fp"), fp));
    EXPECT_EQ(txt[2], MdnsTxtEntry(QStringLiteral("ip4"), QStringLiteral("192.168.1.20,10.0.0.5")));

    // No IPv4 address: no "ip4" key at all.
    EXPECT_EQ(mdnsTxtAttributes(fp, {QStringLiteral("::1")}).size(), 2u);

    // 17 addresses of 15 characters make 16*16+15 = 271 characters; the cut keeps 15 (15*16-1 = 239),
    // the 16th would make 255.
    QStringList many;
    for (int i = 0; i < 17; ++i)
        many << QStringLiteral("192.168.100.%1").arg(100 + i);
    const QString ip4 = mdnsIp4Value(many);
    EXPECT_EQ(ip4, QStringList(many.mid(0, 15)).join(QLatin1Char(',')));
    // A DNS TXT string holds at most 255 bytes, and "ip4=" takes 4 of them, which leaves 251 for
    // the value.
    EXPECT_LE(ip4.size(), 251);
    // Exactly 251 characters still fit: 15 addresses of 15 and one of 11.
    QStringList exact = many.mid(0, 15);
    exact << QStringLiteral("10.10.10.1");
    EXPECT_EQ(mdnsIp4Value(exact).size(), 250);
    exact.last() = QStringLiteral("10.10.10.11");
    EXPECT_EQ(mdnsIp4Value(exact).size(), 251);
    // 239 characters, a comma and 12 more would make 252, so the last address is dropped whole
    // rather than cut short.
    exact.last() = QStringLiteral("10.10.10.111");
    EXPECT_EQ(mdnsIp4Value(exact).size(), 239);

    EXPECT_EQ(mdnsInstanceName(QStringLiteral("  \t ")), "Loomtide");
    EXPECT_EQ(mdnsInstanceName(QString()), "Loomtide");
    // Blank names fall back to a default, but a name with visible text is kept as it is, outer
    // spaces included.
    EXPECT_EQ(mdnsInstanceName(QStringLiteral(" Desk ")), " Desk ");
}
