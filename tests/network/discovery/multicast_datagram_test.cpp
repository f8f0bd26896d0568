/*
 * Checks the multicast discovery protocol without opening a socket. Payload text is built and
 * parsed by plain functions, then the same payloads go to a service whose clock, peer registry and
 * providers are fakes, and its effects are read back as log lines and recorded registry calls.
 * Table rows get a fresh fixture, so state such as the limit on log lines does not leak between
 * them. The last tests cover what decides if a datagram or an interface counts at all, and how
 * long an interface list is reused on the fake clock.
 */
#include "core/util/network_log_notifier.h"
#include "network/discovery/multicast_datagram.h"
#include "network/discovery/multicast_service.h"

#include "fake_peer_registry.h"
#include "fake_time_source.h"
#include "run_task.h"

#include <gtest/gtest.h>

namespace loomtide {
namespace {

// Both fingerprints are 40 characters long, which the exact payload sizes below depend on. They
// differ from the first character, so a payload from kPeer is not taken for the receiver's own.
const QString kOwn = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
const QString kPeer = QStringLiteral("89abcdef0123456789abcdef0123456789abcdef");

TEST(MulticastDatagram, WireForms)
{
    // The size is 4 for "L10|", 40 for the fingerprint and 6 for "|41282", which makes 50. The
    // exit form swaps the last part for the 5 characters of "|exit" and comes to 49.
    EXPECT_EQ(buildAnnouncement(kOwn, 41282), QByteArray("L10|") + kOwn.toUtf8() + "|41282");
    EXPECT_EQ(buildAnnouncement(kOwn, 41282).size(), 50);
    EXPECT_EQ(buildExitAnnouncement(kOwn), QByteArray("L10|") + kOwn.toUtf8() + "|exit");
    EXPECT_EQ(buildExitAnnouncement(kOwn).size(), 49);
}

TEST(MulticastDatagram, ParseTable)
{
    using Kind = MulticastDatagram::Kind;
    struct Case {
        QByteArray payload;
        std::optional<MulticastDatagram> expected;
    };
    const QByteArray peer = kPeer.toUtf8();
    // A payload needs three fields and a first field starting with a capital L; what follows the L
    // is not checked, so "L99" and a bare "L" pass, and a fourth field is ignored. Own datagrams
    // are dropped by an exact, case-sensitive match, so the upper-case form of kOwn counts as
    // another device. Ports 1 to 65535 are valid. Anything else except "exit" keeps its raw text
    // for the log and reports port 0, including a number too large for 64 bits.
    const std::vector<Case> cases = {
        {"L10|" + peer, std::nullopt},
        {"", std::nullopt},
        {"X10|" + peer + "|41282", std::nullopt},
        {"l10|" + peer + "|41282", std::nullopt},
        {"L10|" + kOwn.toUtf8() + "|41282", std::nullopt},
        {"L10|" + kOwn.toUpper().toUtf8() + "|41282",
         MulticastDatagram{Kind::announcement, kOwn.toUpper(), 41282, "41282"}},
        {"L10|" + peer + "|41282", MulticastDatagram{Kind::announcement, kPeer, 41282, "41282"}},
        {"L99|" + peer + "|1|extra", MulticastDatagram{Kind::announcement, kPeer, 1, "1"}},
        {"L|" + peer + "|65535", MulticastDatagram{Kind::announcement, kPeer, 65535, "65535"}},
        {"L10|" + peer + "|exit", MulticastDatagram{Kind::exit, kPeer, 0, "exit"}},
        {"L10|" + peer + "|0", MulticastDatagram{Kind::invalidPort, kPeer, 0, "0"}},
        {"L10|" + peer + "|65536", MulticastDatagram{Kind::invalidPort, kPeer, 0, "65536"}},
        {"L10|" + peer + "|abc", MulticastDatagram{Kind::invalidPort, kPeer, 0, "abc"}},
        {"L10|" + peer + "|99999999999999999999",
         MulticastDatagram{Kind::invalidPort, kPeer, 0, "99999999999999999999"}},
        {"L10|" + peer + "|", MulticastDatagram{Kind::invalidPort, kPeer, 0, ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseMulticastDatagram(c.payload, kOwn), c.expected) << c.payload.toStdString();
    // Bad UTF-8 is an exception rather than an empty result, so the caller can tell it from a
    // datagram that is simply not for this protocol.
    EXPECT_THROW(parseMulticastDatagram("L10|\xff\xfe|41282", kOwn), MulticastDatagramError);
    // This payload has two fields and ends in the first byte of a cut-off two-byte character. It
    // still throws, so decoding has to come before the field count, which would have given an
    // empty result.
    EXPECT_THROW(parseMulticastDatagram("L10|abc\xc3", kOwn), MulticastDatagramError);
}

// The service is declared last because its dependencies must be constructed before it and outlive
// it. The lambda reads serverPort through this at call time, so a test can change the port after
// construction, but the struct must stay where it was built.
struct Handling {
    test::FakeTimeSource time;
    NetworkLogNotifier log{time};
    test::FakePeerRegistry registry;
    std::optional<int> serverPort = 41282;
    MulticastService service{MulticastServiceDeps{time, log, registry, [] { return SettingsState{}; },
                                                  [this] { return serverPort; }, [] { return kOwn; }}};

    QStringList lines() const
    {
        QStringList out;
        for (const auto& e : log.state())
            out << e.log;
        return out;
    }
};

TEST(MulticastDatagram, HandlingTable)
{
    // The three flags default to the normal state, so a row names them only to switch something
    // off: the registry finding a device to remove, discovery being active, or the server running.
    struct Case {
        const char* name;
        QByteArray payload;
        QString source;
        QStringList lines;
        QStringList calls;
        bool removes = true;
        bool discoverable = true;
        bool serverRuns = true;
    };
    const QByteArray peer = kPeer.toUtf8();
    const QString ip = QStringLiteral("192.168.77.1");
    // The endpoint joins the sender's address with the port from the payload, and markSeen comes
    // before verifyEndpoint. An exit is logged only if the registry removed something: with a
    // fingerprint mismatch the call is still made but no line appears. With discovery inactive or
    // the server stopped there is neither line nor call, even for an exit.
    const std::vector<Case> cases = {
        {"announcement",
         "L10|" + peer + "|41282",
         ip,
         {"[UDP] Announcement from 192.168.77.1; TCP endpoint 192.168.77.1:41282"},
         {"markSeen " + kPeer + " _PresenceSource.udp", "verifyEndpoint 192.168.77.1:41282 " + kPeer}},
        {"link-local source",
         "L10|" + peer + "|5000",
         "169.254.10.20",
         {"[UDP] Announcement from 169.254.10.20; TCP endpoint 169.254.10.20:5000"},
         {"markSeen " + kPeer + " _PresenceSource.udp", "verifyEndpoint 169.254.10.20:5000 " + kPeer}},
        {"shared address space source",
         "L10|" + peer + "|41282",
         "100.64.0.2",
         {"[UDP] Announcement from 100.64.0.2; TCP endpoint 100.64.0.2:41282"},
         {"markSeen " + kPeer + " _PresenceSource.udp", "verifyEndpoint 100.64.0.2:41282 " + kPeer}},
        {"two fields", "L10|" + peer, ip, {}, {}},
        {"other letter", "M10|" + peer + "|41282", ip, {}, {}},
        {"own fingerprint", "L10|" + kOwn.toUtf8() + "|41282", ip, {}, {}},
        {"port 0", "L10|" + peer + "|0", ip, {"[UDP] Announcement from 192.168.77.1 with invalid TCP port 0"}, {}},
        {"port 65536",
         "L10|" + peer + "|65536",
         ip,
         {"[UDP] Announcement from 192.168.77.1 with invalid TCP port 65536"},
         {}},
        {"port abc",
         "L10|" + peer + "|abc",
         ip,
         {"[UDP] Announcement from 192.168.77.1 with invalid TCP port abc"},
         {}},
        {"malformed UTF-8", "L10|\xff|1", ip, {"[UDP] Malformed UTF-8 in multicast datagram"}, {}},
        {"exit",
         "L10|" + peer + "|exit",
         ip,
         {"[UDP] Exit announcement from 192.168.77.1"},
         {"removeDeviceByIp 192.168.77.1 " + kPeer}},
        {"exit, fingerprint mismatch",
         "L10|" + peer + "|exit",
         ip,
         {},
         {"removeDeviceByIp 192.168.77.1 " + kPeer},
         false},
        {"discovery inactive", "L10|" + peer + "|41282", ip, {}, {}, true, false},
        {"server stopped", "L10|" + peer + "|exit", ip, {}, {}, true, true, false},
    };
    for (const auto& c : cases) {
        Handling h;
        h.registry.removes = c.removes;
        h.registry.discoverable = c.discoverable;
        if (!c.serverRuns) h.serverPort.reset();
        test::runTask(h.service.handleDatagram(c.payload, c.source));
        EXPECT_EQ(h.lines(), c.lines) << c.name;
        // The lists are compared whole, so an extra call or a changed order fails as well as a
        // missing one.
        EXPECT_EQ(h.registry.calls, c.calls) << c.name;
    }
}

// Anyone on the link can send datagrams, from any source address: the lines about ignored ones
// are bounded per source and in all, those about valid announcements are not.
TEST(MulticastDatagram, LinesAboutIgnoredDatagramsAreBounded)
{
    Handling h;
    const QByteArray invalid = "L10|" + kPeer.toUtf8() + "|abc";
    auto source = [](int i) { return QStringLiteral("192.168.77.%1").arg(i); };
    auto invalidLines = [&] { return h.lines().filter(QStringLiteral("with invalid TCP port")).size(); };
    const QString cut = QStringLiteral("[UDP] Too many ignored datagrams; not logging some");

    for (int i = 0; i < 10; ++i)
        test::runTask(h.service.handleDatagram(invalid, source(1)));
    // A different kind of ignored datagram from the same source uses the same allowance. The exact
    // line count further down would be one too high if this one were logged.
    test::runTask(h.service.handleDatagram("L10|\xff|1", source(1)));
    EXPECT_EQ(invalidLines(), MulticastService::kIgnoredLinesPerSource);
    EXPECT_EQ(h.lines().count(cut), 1);
    // Sources 2 to 59 send one datagram each, so none of them reaches its own limit and only the
    // shared total can stop the lines.
    for (int i = 2; i < 60; ++i)
        test::runTask(h.service.handleDatagram(invalid, source(i)));
    EXPECT_EQ(invalidLines(), MulticastService::kIgnoredLinesTotal);
    // Reaching the total adds no second notice: the one written when source 1 ran out stands for
    // the whole window.
    EXPECT_EQ(h.lines().count(cut), 1);
    EXPECT_EQ(h.lines().size(), MulticastService::kIgnoredLinesTotal + 1);

    // A valid announcement is logged as before.
    test::runTask(h.service.handleDatagram("L10|" + kPeer.toUtf8() + "|41282", source(200)));
    EXPECT_EQ(h.lines().last(), "[UDP] Announcement from 192.168.77.200; TCP endpoint 192.168.77.200:41282");

    // The next window logs again.
    h.time.advance(MulticastService::kIgnoredLineWindow);
    // Source 1 had used up its own share and the total was spent too, so this line shows that both
    // counts start again.
    test::runTask(h.service.handleDatagram(invalid, source(1)));
    EXPECT_EQ(h.lines().last(), "[UDP] Announcement from 192.168.77.1 with invalid TCP port abc");
}

// Which datagrams reach the handling: the listener's socket also receives unicast and datagrams
// from anywhere routable.
TEST(MulticastDatagram, OnlyTheGroupFromTheArrivalLink)
{
    const QHostAddress group(QStringLiteral("224.0.0.192"));
    const std::vector<Ipv4Subnet> link = {{QHostAddress(QStringLiteral("100.64.0.1")), 24},
                                          {QHostAddress(QStringLiteral("169.254.3.4")), 16}};
    struct Case {
        const char* name;
        const char* destination;
        const char* source;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"group, same subnet", "224.0.0.192", "100.64.0.2", true},
        {"group, link-local subnet", "224.0.0.192", "169.254.200.1", true},
        {"group as v4-mapped", "::ffff:224.0.0.192", "::ffff:100.64.0.2", true},
        {"unicast to this host", "100.64.0.1", "100.64.0.2", false},
        {"broadcast", "255.255.255.255", "100.64.0.2", false},
        {"another group", "224.0.0.251", "100.64.0.2", false},
        {"no destination known", "", "100.64.0.2", false},
        {"group, other subnet", "224.0.0.192", "100.64.1.2", false},
        {"group, public source", "224.0.0.192", "8.8.8.8", false},
        {"group, private source of another link", "224.0.0.192", "192.168.1.2", false},
        {"group, loopback source", "224.0.0.192", "127.0.0.1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isLinkDatagram(QHostAddress(QString::fromLatin1(c.destination)),
                                 QHostAddress(QString::fromLatin1(c.source)), group, link),
                  c.accepted)
            << c.name;
    }
    // With no known subnet nothing is accepted, so a link whose addresses could not be read does
    // not let datagrams through unfiltered.
    EXPECT_FALSE(isLinkDatagram(group, QHostAddress(QStringLiteral("100.64.0.2")), group, {})) << "no subnets";
    EXPECT_FALSE(isLinkDatagram(group, QHostAddress(QStringLiteral("127.0.0.2")), group,
                                {{QHostAddress(QStringLiteral("127.0.0.1")), 8}}))
        << "loopback link";
}

TEST(MulticastInterfaces, UsableInterfacesAndTheirCache)
{
    const QHostAddress lan(QStringLiteral("192.168.1.4"));
    EXPECT_TRUE(isMulticastInterface({"eth0", 2, {lan}}));
    // The address is the same one that passed on eth0, so the name alone rules this interface out.
    // The next check shows that letter case does not matter.
    EXPECT_FALSE(isMulticastInterface({"awdl0", 3, {lan}}));
    EXPECT_FALSE(isMulticastInterface({"LLW0", 4, {lan}}));
    EXPECT_FALSE(isMulticastInterface({"lo", 1, {QHostAddress(QStringLiteral("127.0.0.1"))}}));
    EXPECT_FALSE(isMulticastInterface({"eth1", 5, {QHostAddress(QStringLiteral("fe80::1"))}}));
    // The loopback address comes first in the list and has to be skipped, so taking the first
    // entry would be wrong.
    EXPECT_EQ(outgoingAddress({"eth0", 2, {QHostAddress(QStringLiteral("127.0.0.2")), lan}}), lan);

    test::FakeTimeSource time;
    NetworkLogNotifier log{time};
    test::FakePeerRegistry registry;
    // Counts how often the provider runs, which is how a cached answer is told from a fresh one.
    int reads = 0;
    MulticastService service{MulticastServiceDeps{
        time, log, registry, [] { return SettingsState{}; }, [] { return std::optional<int>(); }, [] { return kOwn; },
        [&] {
            ++reads;
            return std::vector<MulticastInterface>{{"awdl0", 3, {lan}}, {"eth0", 2, {lan}}};
        }}};
    const auto first = test::runTask(service.interfaces());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].name, "eth0");
    // One millisecond short of the limit: at an age of 4999 ms the list is still reused, at 5000
    // ms it is read again.
    time.advance(Millis(4999));
    // Cached reads give the same list every time (a read must not empty the cache).
    for (int i = 0; i < 2; ++i) {
        const auto cached = test::runTask(service.interfaces());
        ASSERT_EQ(cached.size(), 1u);
        EXPECT_EQ(cached[0].name, "eth0");
    }
    EXPECT_EQ(reads, 1);
    time.advance(Millis(1));
    test::runTask(service.interfaces());
    EXPECT_EQ(reads, 2);
    // The clock stands still here, so only the clearing can cause the third read.
    service.clearInterfaceCache();
    test::runTask(service.interfaces());
    EXPECT_EQ(reads, 3);
}

} // namespace
} // namespace loomtide
