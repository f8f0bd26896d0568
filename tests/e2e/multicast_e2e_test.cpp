#include "node_process.h"
#include "require_test_hosts.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace loomtide::e2e;

// B runs first; A's start-up announcement makes B ask A by hello; A's quit sends the exit
// announcement, which removes A from B's registry.
TEST(MulticastE2e, AnnouncementDiscoversAndExitRemoves)
{
    REQUIRE_TEST_HOSTS();
    TestHosts hosts;
    const QStringList common = {QStringLiteral("--mdns_scan=false")};
    Node b(hosts, 2, QStringList{QStringLiteral("--alias"), QStringLiteral("Node B")} + common);
    ASSERT_TRUE(b.ready().startsWith("ready ")) << allLines(b).toStdString();
    // B's listener runs once its address list is known (before the node says it is ready).
    ASSERT_TRUE(allLines(b).contains(QStringLiteral("[UDP] Starting multicast listener"))) << allLines(b).toStdString();

    QElapsedTimer sinceStart;
    sinceStart.start();
    Node a(hosts, 1, QStringList{QStringLiteral("--alias"), QStringLiteral("Node A")} + common);
    ASSERT_TRUE(a.ready().startsWith("ready ")) << allLines(a).toStdString();
    ASSERT_TRUE(allLines(a).contains(QStringLiteral("[UDP] Starting multicast listener"))) << allLines(a).toStdString();
    a.process.send(QStringLiteral("announce force burst"));

    EXPECT_FALSE(
        b.process.waitForLine(QStringLiteral("[UDP] Announcement from 192.168.77.1; TCP endpoint 192.168.77.1:41282"))
            .isEmpty())
        << allLines(b).toStdString();
    EXPECT_FALSE(b.process.waitForLine(QStringLiteral("Node A, 192.168.77.1")).isEmpty()) << allLines(b).toStdString();
    std::printf("time from A's start to B listing A: %lld ms\n", static_cast<long long>(sinceStart.elapsed()));

    a.process.send(QStringLiteral("quit"));
    EXPECT_FALSE(b.process.waitForLine(QStringLiteral("[UDP] Exit announcement from 192.168.77.1")).isEmpty())
        << allLines(b).toStdString();
}

// A link numbered outside the private ranges (100.64.0.0/24 here) still discovers by multicast,
// while a datagram sent to the host's own address is no announcement, whoever sends it.
TEST(MulticastE2e, AnySubnetOfTheLinkAnnouncesAndUnicastIsIgnored)
{
    REQUIRE_TEST_HOSTS();
    TestHosts hosts;
    for (int host = 1; host <= 2; ++host) {
        const QString link = hosts.linkName(host);
        ASSERT_EQ(hosts.exec(host, {"ip", "addr", "flush", "dev", link}), 0);
        ASSERT_EQ(hosts.exec(host, {"ip", "addr", "add", QStringLiteral("100.64.0.%1/24").arg(host), "dev", link}), 0);
        ASSERT_EQ(hosts.exec(host, {"ip", "route", "replace", "224.0.0.0/4", "dev", link}), 0);
    }
    const QStringList common = {QStringLiteral("--mdns_scan=false")};
    Node b(hosts, 1, QStringList{QStringLiteral("--alias"), QStringLiteral("Node B")} + common);
    ASSERT_TRUE(b.ready().startsWith("ready ")) << allLines(b).toStdString();
    Node a(hosts, 2, QStringList{QStringLiteral("--alias"), QStringLiteral("Node A")} + common);
    ASSERT_TRUE(a.ready().startsWith("ready ")) << allLines(a).toStdString();

    // Sent first, so B reads it before A's announcement below.
    const QString forged = QStringLiteral("L10|%1|41999").arg(QString(40, QLatin1Char('c')));
    ASSERT_EQ(hosts.exec(2, {"bash", "-c", QStringLiteral("printf '%1' >/dev/udp/100.64.0.1/41282").arg(forged)}), 0);
    a.process.send(QStringLiteral("announce force burst"));

    EXPECT_FALSE(
        b.process.waitForLine(QStringLiteral("[UDP] Announcement from 100.64.0.2; TCP endpoint 100.64.0.2:41282"))
            .isEmpty())
        << allLines(b).toStdString();
    EXPECT_FALSE(b.process.waitForLine(QStringLiteral("Node A, 100.64.0.2")).isEmpty()) << allLines(b).toStdString();
    EXPECT_FALSE(allLines(b).contains(QStringLiteral("41999"))) << allLines(b).toStdString();
}
