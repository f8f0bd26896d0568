#include "node_process.h"
#include "require_test_hosts.h"

#include <gtest/gtest.h>

using namespace loomtide::e2e;

// Host 1 asks host 2 who it is, then says hello so that host 2 lists it.
TEST(DiscoveryE2e, InfoAcrossTheLinkAndHelloRegistersTheAsker)
{
    REQUIRE_TEST_HOSTS();
    TestHosts hosts;
    Node a(hosts, 1, QStringList{QStringLiteral("--alias"), QStringLiteral("Node A")} + kQuietDiscovery);
    Node b(hosts, 2,
           QStringList{QStringLiteral("--alias"), QStringLiteral("Node B"), QStringLiteral("--port=41290")} +
               kQuietDiscovery);
    const QString readyA = a.ready();
    const QString readyB = b.ready();
    ASSERT_TRUE(readyA.startsWith("ready ")) << allLines(a).toStdString();
    ASSERT_TRUE(readyB.startsWith("ready ")) << allLines(b).toStdString();
    const QString fingerprintA = fieldOf(readyA, "fingerprint");
    const QString fingerprintB = fieldOf(readyB, "fingerprint");
    EXPECT_EQ(fieldOf(readyB, "port"), "41290");
    ASSERT_EQ(fingerprintA.size(), 40);
    ASSERT_NE(fingerprintA, fingerprintB);

    // B's description, with the fingerprint B's certificate showed in the handshake.
    const QString info = a.ask("info 192.168.77.2 41290 announce", "^(info|error)");
    EXPECT_EQ(fieldOf(info, "ip"), "192.168.77.2") << info.toStdString();
    EXPECT_EQ(fieldOf(info, "port"), "41290");
    EXPECT_EQ(fieldOf(info, "fingerprint"), fingerprintB);
    EXPECT_EQ(fieldOf(info, "tls"), fingerprintB);
    EXPECT_EQ(fieldOf(info, "alias"), "Node B");
    EXPECT_FALSE(b.process.waitForLine("[TCP] Received /INFO from 192.168.77.1:41282").isEmpty())
        << allLines(b).toStdString();

    // Nothing listens at the other port.
    EXPECT_EQ(a.ask("info 192.168.77.2 41291", "^(info|error)"), "info none");

    // hello registers A at B.
    a.process.send("hello 192.168.77.2 41290");
    EXPECT_FALSE(a.process.waitForLine("[TCP] Sending /HELLO to 192.168.77.2:41290").isEmpty());
    const QString hello = a.process.waitForLine(QRegularExpression("^(hello|error)"));
    EXPECT_EQ(fieldOf(hello, "fingerprint"), fingerprintB) << allLines(a).toStdString();
    b.process.send("status");
    const QString listed = b.process.waitForLine(QRegularExpression("^(nearby |status end)"));
    EXPECT_TRUE(listed.startsWith("nearby ")) << allLines(b).toStdString();
    EXPECT_EQ(fieldOf(listed, "ip"), "192.168.77.1");
    EXPECT_EQ(fieldOf(listed, "fingerprint"), fingerprintA);
    EXPECT_EQ(fieldOf(listed, "alias"), "Node A");

    // A hello to a port nobody listens on is logged as failed.
    a.process.send("hello 192.168.77.2 41291");
    EXPECT_FALSE(a.process.waitForLine("[TCP] Failed /HELLO to 192.168.77.2:41291: ").isEmpty());
    EXPECT_EQ(a.process.waitForLine(QRegularExpression("^(hello|error)")), "hello none");

    // Expecting another device there pins the connection to it: B's certificate is refused.
    EXPECT_EQ(a.ask("info 192.168.77.2 41290 " + fingerprintA, "^(info|error)"), "info none");

    a.process.send("quit");
    EXPECT_EQ(a.process.waitForLine(QRegularExpression("^bye$")), "bye");
}

// The node refuses to start without the test namespace marker.
TEST(DiscoveryE2e, NodeRefusesToRunOutsideATestNamespace)
{
    QProcess node;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LOOMTIDE_IN_TEST_NAMESPACE"));
    node.setProcessEnvironment(env);
    node.start(nodeBinary(), {QStringLiteral("--data"), QStringLiteral("/nonexistent")});
    ASSERT_TRUE(node.waitForFinished(10000));
    EXPECT_EQ(node.exitCode(), 2);
    EXPECT_TRUE(node.readAllStandardError().contains("refusing to run outside a test network namespace"));
}
