/*
 * Runs the multicast service over real sockets inside scratch network namespaces, while a fake
 * clock controls its intervals and a fake registry records what it reports. A test sets up links
 * with the ip tool, enters a namespace for the calls that open sockets or list interfaces, and
 * then looks at log lines and registry calls. Sockets stay in the namespace they were created in,
 * so a listener keeps receiving after the test has left it. Where two devices are needed, a veth
 * pair joins two namespaces and the event loop has to run until datagrams arrive.
 */
#include "core/util/network_log_notifier.h"
#include "network/discovery/multicast_service.h"
#include "network/discovery/nearby_devices_multicast.h"

#include "fake_peer_registry.h"
#include "fake_time_source.h"
#include "log_capture.h"
#include "run_task.h"
#include "scratch_namespace.h"

#include <QNetworkInterface>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace loomtide {
namespace {

using test::InsideNamespace;
using test::ScratchNamespace;

// This has to be a macro: FAIL and GTEST_SKIP return from the function they stand in, so inside a
// helper they would end only the helper and the test would go on. Normally a host without
// namespaces skips the test. With the environment variable set they are expected to work, and the
// same reason becomes a failure.
#define REQUIRE_NAMESPACES()                                                                                           \
    do {                                                                                                               \
        const QString why = ScratchNamespace::unavailableReason();                                                     \
        if (!why.isEmpty()) {                                                                                          \
            if (qEnvironmentVariableIsSet("LOOMTIDE_IN_TEST_NAMESPACE")) FAIL() << why.toStdString();                  \
            GTEST_SKIP() << why.toStdString();                                                                         \
        }                                                                                                              \
    } while (0)

// One device's multicast side with fake time and a recording registry.
struct Node {
    // The members depend on their order: operations uses the service, and the service uses the
    // clock, log and registry, so each is built after what it needs and destroyed before it. The
    // lambdas capture this, so a Node must not be copied or moved.
    explicit Node(QString fingerprint) : fingerprint(std::move(fingerprint)) {}
    QString fingerprint;
    test::FakeTimeSource time;
    NetworkLogNotifier log{time};
    test::FakePeerRegistry registry;
    // Read through a lambda when the service or the operations ask, so a change made in the middle
    // of a test applies from the next call on.
    SettingsState settings;
    std::optional<int> serverPort = 41282;
    MulticastService service{MulticastServiceDeps{time, log, registry, [this] { return settings; },
                                                  [this] { return serverPort; }, [this] { return fingerprint; }}};
    NearbyDevicesMulticast operations{service, registry, [this] { return settings.multicastScan; },
                                      [this] { return serverPort.has_value(); }};

    QStringList lines() const
    {
        QStringList out;
        for (const auto& e : log.state())
            out << e.log;
        return out;
    }
    // Matching by prefix lets a test leave out the end of a line, such as the interface names
    // after "via".
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const auto& line : lines())
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

const QString kFingerprintA = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kFingerprintB = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");

QString linkName(const char* prefix)
{
    // The process id keeps names from parallel runs apart. Linux allows 15 characters for an
    // interface name, so the id is cut to its last five digits: with id 1234567, "mcg" becomes
    // "mcg34567", and the peer name with its added "p" has 9 characters.
    return QStringLiteral("%1%2").arg(prefix).arg(QCoreApplication::applicationPid() % 100000);
}

TEST(MulticastService, AnnouncementGateOnFakeTime)
{
    REQUIRE_NAMESPACES();
    ScratchNamespace ns;
    ASSERT_TRUE(ns.isValid());
    InsideNamespace inside(ns);
    Node node(kFingerprintA);
    const QString sent = QStringLiteral("[UDP] Announcement to 224.0.0.192:41282; TCP endpoint 41282 via ");

    test::runTask(node.service.sendMulticastAnnouncement());
    ASSERT_EQ(node.count(sent), 1) << node.lines().join('\n').toStdString();
    const Millis first = *node.service.lastAnnouncementTime();

    node.time.advance(Millis(2000));
    // The third argument forces the send: only 2000 ms have passed, which the gate would otherwise
    // refuse. A forced announcement still moves the time that later ones are measured from.
    test::runTask(node.service.sendMulticastAnnouncement(false, false, true));
    EXPECT_EQ(node.count(sent), 2);
    EXPECT_EQ(*node.service.lastAnnouncementTime(), first + Millis(2000));

    // It is now 11900 ms after the first announcement but 9900 ms after the forced one. The drop
    // shows that the gate measures from the latest send, whether forced or not.
    node.time.advance(Millis(9900));
    test::runTask(node.service.sendMulticastAnnouncement());
    EXPECT_EQ(node.count(sent), 2); // dropped without a line
    EXPECT_EQ(*node.service.lastAnnouncementTime(), first + Millis(2000));

    // An exit passes although the gate is closed, and it leaves the announcement time alone.
    test::runTask(node.operations.sendExitAnnouncement());
    EXPECT_EQ(node.count("[UDP] Exit announcement to 224.0.0.192:41282 via "), 1);
    EXPECT_EQ(*node.service.lastAnnouncementTime(), first + Millis(2000));

    // Exactly 10000 ms after the forced announcement the gate opens. Had the exit counted as a
    // send, this one would be dropped.
    node.time.advance(Millis(100));
    test::runTask(node.service.sendMulticastAnnouncement());
    EXPECT_EQ(node.count(sent), 3);

    // Gates that only announcements pass through.
    node.serverPort.reset();
    node.time.advance(Millis(20000));
    // Forcing skips the interval but not the check for a running server, so the count stays at 3
    // even after 20 seconds.
    test::runTask(node.service.sendMulticastAnnouncement(false, false, true));
    EXPECT_EQ(node.count(sent), 3);
    node.registry.discoverable = false;
    // The exit goes out with the server stopped and discovery inactive, so a device can still say
    // goodbye while it is shutting down.
    test::runTask(node.operations.sendExitAnnouncement());
    EXPECT_EQ(node.count("[UDP] Exit announcement to "), 2);
}

TEST(MulticastService, GroupThatIsNoAddress)
{
    REQUIRE_NAMESPACES();
    ScratchNamespace ns;
    ASSERT_TRUE(ns.isValid());
    const QString link = linkName("mcg");
    // A new namespace has no usable link, and the listener needs one to try the join on. Both ends
    // of the pair are brought up because a veth end has no carrier while its peer is down.
    ASSERT_EQ(ns.exec({"ip", "link", "add", link, "type", "veth", "peer", "name", link + "p"}), 0);
    ASSERT_EQ(ns.exec({"ip", "addr", "add", "192.168.79.1/24", "dev", link}), 0);
    ASSERT_EQ(ns.exec({"ip", "link", "set", link, "up"}), 0);
    ASSERT_EQ(ns.exec({"ip", "link", "set", link + "p", "up"}), 0);
    InsideNamespace inside(ns);
    Node node(kFingerprintA);
    node.settings.multicastGroup = QStringLiteral("not-an-ip");
    node.settings.multicastPort = 41999;

    // Join errors go to the application log and not to the notifier, so this has to be in place
    // before the listener starts.
    test::LogCapture logs;
    test::runTask(node.service.startListener());
    EXPECT_TRUE(logs.messages().contains("Failed to join multicast on " + link));
    EXPECT_TRUE(logs.messages().contains("No network interfaces joined multicast group not-an-ip"));
    // A failed join does not fail the start: the socket is bound to the port and counts as
    // listening, with no interface named in the line.
    EXPECT_EQ(node.lines(), QStringList{"[UDP] Starting multicast listener on 41999 via no interface"});
    EXPECT_TRUE(node.service.isListening());
    EXPECT_EQ(node.service.listenerPort(), 41999);

    test::runTask(node.service.sendMulticastAnnouncement(false, false, true));
    EXPECT_TRUE(logs.messages().contains("Failed to send multicast announcement"));
    EXPECT_EQ(node.lines().last(), "[UDP] Announcement failed: Invalid multicast group address: not-an-ip");

    // A second start without a stop replaces the running listener, which is what changes the
    // wording from "Starting" to "Restarting".
    test::runTask(node.service.startListener());
    EXPECT_EQ(node.lines().last(), "[UDP] Restarting multicast listener on 41999 via no interface");
    // The result tells whether there was a listener to stop, so a repeated stop is harmless and
    // returns false.
    EXPECT_TRUE(test::runTask(node.service.stopListener()));
    EXPECT_FALSE(test::runTask(node.service.stopListener()));
    EXPECT_FALSE(node.service.isListening());
}

TEST(MulticastService, BurstReachesAPeerOnTheLinkAndExitRemovesIt)
{
    REQUIRE_NAMESPACES();
    ScratchNamespace nsA;
    ScratchNamespace nsB;
    ASSERT_TRUE(nsA.isValid() && nsB.isValid());
    const QString a = linkName("mca");
    const QString b = linkName("mcb");
    // Giving the pid of the second namespace puts the other end of the pair there at once, so the
    // two devices share a link and nothing else.
    ASSERT_EQ(
        nsA.exec({"ip", "link", "add", a, "type", "veth", "peer", "name", b, "netns", QString::number(nsB.pid())}), 0);
    ASSERT_EQ(nsA.exec({"ip", "addr", "add", "192.168.78.1/24", "dev", a}), 0);
    ASSERT_EQ(nsA.exec({"ip", "link", "set", a, "up"}), 0);
    ASSERT_EQ(nsB.exec({"ip", "addr", "add", "192.168.78.2/24", "dev", b}), 0);
    ASSERT_EQ(nsB.exec({"ip", "link", "set", b, "up"}), 0);

    // Both nodes can be made outside the namespaces because constructing them opens no socket; the
    // calls that do are wrapped below.
    Node nodeA(kFingerprintA);
    Node nodeB(kFingerprintB);
    nodeA.serverPort = 41282;
    {
        InsideNamespace inside(nsB);
        EXPECT_TRUE(test::runTask(nodeB.operations.restartMulticast()));
    }
    EXPECT_EQ(nodeB.lines().first(), "[UDP] Starting multicast listener on 41282 via " + b);
    // B's own forced announcement after the known-device check; A is not listening.
    EXPECT_EQ(nodeB.registry.calls.first(), "checkKnownDevices 0");

    const QString heard = QStringLiteral("[UDP] Announcement from 192.168.78.1; TCP endpoint 192.168.78.1:41282");
    // Holds the running coroutine beyond the block below. A QCoro task starts at once and runs up
    // to its first wait, so the first datagram leaves inside the namespace and the rest follow as
    // the fake clock moves.
    std::optional<QCoro::Task<>> send;
    {
        // The socket and the interface list are made before the first wait, inside A.
        InsideNamespace inside(nsA);
        send.emplace(nodeA.service.sendMulticastAnnouncement(false, true, true));
    }
    ASSERT_TRUE(test::waitUntil([&] { return nodeB.count(heard) == 1; })) << nodeB.lines().join('\n').toStdString();
    // The burst has three datagrams, at 0, 120 and 240 ms of fake time. At 119 ms the second is
    // not due yet.
    nodeA.time.advance(Millis(119));
    // Gives a datagram sent too early some real time to arrive. Without it the count could still
    // be 1 just because nothing had been delivered.
    test::drainEvents(20);
    EXPECT_EQ(nodeB.count(heard), 1);
    nodeA.time.advance(Millis(1));
    ASSERT_TRUE(test::waitUntil([&] { return nodeB.count(heard) == 2; }));
    nodeA.time.advance(Millis(120));
    ASSERT_TRUE(test::waitUntil([&] { return nodeB.count(heard) == 3; }));
    // The task should be finished after the third datagram. Its log line is checked only now, when
    // the coroutine has run to its end.
    test::runTask(std::move(*send));
    EXPECT_EQ(nodeA.lines().last(), "[UDP] Announcement to 224.0.0.192:41282; TCP endpoint 41282 via " + a);
    // Repeats within a burst are not merged: three datagrams lead to three checks and three
    // sightings.
    EXPECT_EQ(nodeB.registry.calls.count("verifyEndpoint 192.168.78.1:41282 " + kFingerprintA), 3);
    EXPECT_EQ(nodeB.registry.calls.count("markSeen " + kFingerprintA + " _PresenceSource.udp"), 3);

    {
        InsideNamespace inside(nsA);
        test::runTask(nodeA.operations.sendExitAnnouncement());
    }
    ASSERT_TRUE(test::waitUntil([&] { return nodeB.count("[UDP] Exit announcement from 192.168.78.1") == 1; }));
    EXPECT_EQ(nodeB.registry.calls.last(), "removeDeviceByIp 192.168.78.1 " + kFingerprintA);

    // Multicast scanning off: the listener stops.
    nodeB.settings.multicastScan = false;
    // False means that no listener is running afterwards; a restart with scanning on returned true
    // above.
    EXPECT_FALSE(test::runTask(nodeB.operations.restartMulticast()));
    EXPECT_FALSE(nodeB.service.isListening());
}

// Announcements are 49-50 bytes: a datagram over 512 bytes is skipped by its size, never parsed,
// while one of 512 bytes is still read.
TEST(MulticastService, OversizedDatagramsAreSkippedUnparsed)
{
    REQUIRE_NAMESPACES();
    ScratchNamespace nsA;
    ScratchNamespace nsB;
    ASSERT_TRUE(nsA.isValid() && nsB.isValid());
    const QString a = linkName("mga");
    const QString b = linkName("mgb");
    ASSERT_EQ(
        nsA.exec({"ip", "link", "add", a, "type", "veth", "peer", "name", b, "netns", QString::number(nsB.pid())}), 0);
    ASSERT_EQ(nsA.exec({"ip", "addr", "add", "192.168.79.1/24", "dev", a}), 0);
    ASSERT_EQ(nsA.exec({"ip", "link", "set", a, "up"}), 0);
    ASSERT_EQ(nsB.exec({"ip", "addr", "add", "192.168.79.2/24", "dev", b}), 0);
    ASSERT_EQ(nsB.exec({"ip", "link", "set", b, "up"}), 0);

    Node node(kFingerprintB);
    {
        InsideNamespace inside(nsB);
        EXPECT_TRUE(test::runTask(node.operations.restartMulticast()));
    }
    ASSERT_TRUE(node.service.isListening());
    QUdpSocket sender;
    {
        InsideNamespace inside(nsA);
        ASSERT_TRUE(sender.bind(QHostAddress(QStringLiteral("192.168.79.1")), 0));
        // The interface is looked up by name and exists only inside this namespace, so this has to
        // happen before the block ends. It also makes the group datagrams leave over the veth
        // link.
        sender.setMulticastInterface(QNetworkInterface::interfaceFromName(a));
    }
    const QByteArray head = "L10|" + kFingerprintA.toUtf8() + "|";
    // Fills the port field with x up to the wanted size. The head takes 45 bytes, so a datagram of
    // 512 bytes carries 467 of them.
    auto padded = [&](int size) { return head + QByteArray(size - head.size(), 'x'); };
    const QHostAddress group(QStringLiteral("224.0.0.192"));
    // 60000 still fits in one UDP datagram and is far over the limit, while 513 and 512 sit on
    // either side of it.
    for (const int size : {60000, 513, 512})
        ASSERT_EQ(sender.writeDatagram(padded(size), group, 41282), size);
    // A valid one last: once it is heard, the ones before it were handled.
    ASSERT_EQ(sender.writeDatagram(head + "41282", group, 41282), head.size() + 5);
    const QString heard = QStringLiteral("[UDP] Announcement from 192.168.79.1; TCP endpoint 192.168.79.1:41282");
    ASSERT_TRUE(test::waitUntil([&] { return node.count(heard) == 1; })) << node.lines().join('\n').toStdString();
    // Only the last four lines count, since starting the listener has already logged some. The
    // 512-byte datagram is reported for its port text, which proves that it was parsed, while the
    // larger ones are reported by size alone.
    EXPECT_EQ(
        node.lines().mid(node.lines().size() - 4),
        QStringList({"[UDP] Ignored a datagram of 60000 bytes from 192.168.79.1",
                     "[UDP] Ignored a datagram of 513 bytes from 192.168.79.1",
                     "[UDP] Announcement from 192.168.79.1 with invalid TCP port " + QString(512 - head.size(), 'x'),
                     heard}));
}

TEST(MulticastService, RestartWithTheServerStoppedChecksAndAnnouncesNothing)
{
    REQUIRE_NAMESPACES();
    ScratchNamespace ns;
    ASSERT_TRUE(ns.isValid());
    InsideNamespace inside(ns);
    Node node(kFingerprintA);
    node.serverPort.reset();
    node.settings.multicastPort = 41998;
    EXPECT_TRUE(test::runTask(node.operations.restartMulticast()));
    // Lets follow-up work of the restart run first; otherwise the empty call list could only mean
    // that it had not happened yet.
    test::drainEvents();
    EXPECT_TRUE(node.service.isListening());
    // The listener runs without the server, but the check of known devices and the announcement
    // that normally follow a restart are both left out.
    EXPECT_TRUE(node.registry.calls.isEmpty());
    EXPECT_EQ(node.lines(), QStringList{"[UDP] Starting multicast listener on 41998 via no interface"});
}

} // namespace
} // namespace loomtide
