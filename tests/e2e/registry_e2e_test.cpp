#include "node_process.h"
#include "require_test_hosts.h"

#include <gtest/gtest.h>
#include <signal.h>

using namespace loomtide::e2e;

namespace {

// Keeps a node stopped with SIGSTOP and lets it run again when the test ends, so it can be stopped.
struct Frozen {
    explicit Frozen(qint64 pid) : pid(pid) { ::kill(static_cast<pid_t>(pid), SIGSTOP); }
    ~Frozen() { ::kill(static_cast<pid_t>(pid), SIGCONT); }
    qint64 pid;
};

// The first "device" line of the node's registry, or empty when the registry is empty.
QString firstDevice(Node& node)
{
    node.process.send(QStringLiteral("devices"));
    const QString line = node.process.waitForLine(QRegularExpression(QStringLiteral("^(device |devices end|error)")));
    if (line.startsWith(QStringLiteral("device "))) node.process.waitForLine(QStringLiteral("devices end"));
    return line.startsWith(QStringLiteral("device ")) ? line : QString();
}

} // namespace

// B lists A after A's hello; once A stops answering, B's next heartbeat removes it.
TEST(RegistryE2e, PeerThatStopsAnsweringIsRemovedByTheHeartbeat)
{
    REQUIRE_TEST_HOSTS();
    TestHosts hosts;
    Node a(hosts, 1, QStringList{QStringLiteral("--alias"), QStringLiteral("Node A")} + kQuietDiscovery);
    Node b(hosts, 2,
           QStringList{QStringLiteral("--alias"), QStringLiteral("Node B"), QStringLiteral("--port=41290")} +
               kQuietDiscovery);
    const QString readyA = a.ready();
    ASSERT_TRUE(readyA.startsWith("ready ")) << allLines(a).toStdString();
    ASSERT_TRUE(b.ready().startsWith("ready ")) << allLines(b).toStdString();

    a.process.send(QStringLiteral("hello 192.168.77.2 41290"));
    const QString hello = a.process.waitForLine(QRegularExpression(QStringLiteral("^(hello|error)")));
    ASSERT_TRUE(hello.startsWith("hello ip=")) << allLines(a).toStdString();
    // B may first ask A back to prove who it is.
    ASSERT_FALSE(b.process.waitForLine(QStringLiteral("[TCP] Discovered Node A, 192.168.77.1")).isEmpty())
        << allLines(b).toStdString();
    const QString listed = firstDevice(b);
    EXPECT_EQ(fieldOf(listed, "ip"), "192.168.77.1") << allLines(b).toStdString();
    EXPECT_EQ(fieldOf(listed, "fingerprint"), fieldOf(readyA, "fingerprint"));

    Frozen frozen(a.process.pid());
    EXPECT_EQ(b.ask(QStringLiteral("advance-clock 30"), QStringLiteral("^(clock|error)")), "clock offset=30");
    EXPECT_FALSE(
        b.process
            .waitForLine(QStringLiteral("[TCP] Removed Node A, 192.168.77.1 after 1 failed heartbeat checks"), 20000)
            .isEmpty())
        << allLines(b).toStdString();
    EXPECT_TRUE(firstDevice(b).isEmpty());
}
