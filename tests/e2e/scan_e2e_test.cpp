/*
 * Checks that a node finds its peer by probing the subnet, and that a new address on its link sets
 * discovery going again. Both nodes start with the same sweep-only flags; B scans, its status is
 * compared with A's ready line, and then multicast is switched on and an address is added to B's
 * link from outside the process.
 */
#include "node_process.h"
#include "require_test_hosts.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace loomtide::e2e;

namespace {
// With the other two scans off, a peer that shows up must come from the sweep.
const QStringList kSweepOnly = {QStringLiteral("--multicast_scan=false"), QStringLiteral("--mdns_scan=false"),
                                QStringLiteral("--full_net_scan=true")};
} // namespace

// B finds A by sweeping its /24, then restarts discovery when its addresses change.
TEST(ScanE2e, SubnetSweepFindsThePeerAndAddressChangesRestartDiscovery)
{
    REQUIRE_TEST_HOSTS();
    TestHosts hosts;
    Node a(hosts, 1, QStringList{QStringLiteral("--alias"), QStringLiteral("Node A")} + kSweepOnly);
    Node b(hosts, 2, QStringList{QStringLiteral("--alias"), QStringLiteral("Node B")} + kSweepOnly);
    const QString readyA = a.ready();
    ASSERT_TRUE(readyA.startsWith("ready ")) << allLines(a).toStdString();
    ASSERT_TRUE(b.ready().startsWith("ready ")) << allLines(b).toStdString();

    QElapsedTimer sweep;
    sweep.start();
    const QString done = b.ask("smart-scan", "^(smart-scan|error)");
    EXPECT_TRUE(done.startsWith("smart-scan done")) << allLines(b).toStdString();
    // Reported, not asserted: 253 probes, 85 at a time, each ended by the connect time-out.
    std::printf("subnet sweep of 192.168.77.0/24 took %lld ms\n", static_cast<long long>(sweep.elapsed()));

    b.process.send("status");
    // With no peer found, status end arrives first, and the field checks below fail at once
    // instead of after a time-out.
    const QString listed = b.process.waitForLine(QRegularExpression("^(nearby |status end)"));
    EXPECT_EQ(fieldOf(listed, "ip"), "192.168.77.1") << allLines(b).toStdString();
    EXPECT_EQ(fieldOf(listed, "fingerprint"), fieldOf(readyA, "fingerprint"));
    EXPECT_EQ(fieldOf(listed, "alias"), "Node A");

    // With multicast on, a new address on B's link restarts discovery, which announces again.
    EXPECT_EQ(b.ask("set-setting multicast_scan true", "^(set-setting|error)"), "set-setting done multicast_scan");
    // Both waits below depend on this change, so a failed ip command ends the test here.
    ASSERT_EQ(hosts.exec(2, {QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"),
                             QStringLiteral("192.168.77.12/24"), QStringLiteral("dev"), hosts.linkName(2)}),
              0);
    EXPECT_FALSE(b.process.waitForLine("192.168.77.12").isEmpty()) << allLines(b).toStdString();
    // The search resumes after the line that named the new address, so an earlier announcement
    // cannot satisfy it.
    EXPECT_FALSE(b.process.waitForLine("[UDP] Announcement to").isEmpty()) << allLines(b).toStdString();

    b.ask("quit", "^bye$");
    a.ask("quit", "^bye$");
}
