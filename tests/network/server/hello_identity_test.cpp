/*
 * Starts two real servers on loopback, A and B, and sends A raw hello requests that claim B's
 * fingerprint. A may believe such a claim through the client certificate of the call or, without
 * one, by asking back at the claimed port and comparing the certificate found there. The tests
 * follow a claim into A's nearby devices and its stored favourite, or into a log line when it
 * fails. The last two fill the shared probe limiter, first with servers that never answer, then
 * with mDNS services.
 */
#include "server_fixture.h"

#include "../discovery/fake_mdns_backend.h"
#include "../http/http_test_fixture.h"
#include "fake_time_source.h"
#include "network/discovery/mdns_service.h"
#include "network/discovery/probe_limiter.h"

#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;

namespace {

// Device B says hello to server A; B's favourite entry on A still has an old address.
class HelloIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(a.start("A"));
        ASSERT_TRUE(b.start("B"));
    }

    // The address, port and alias all differ from what B's hello carries, so the fingerprint is
    // what ties this entry to B, and an update shows in each of the three. The pairId is there to
    // check that an update leaves it alone.
    static std::vector<FavoriteDevice> favoriteOfB()
    {
        FavoriteDevice favorite;
        favorite.id = "issued";
        favorite.fingerprint = identity(2).certificateHash;
        favorite.ip = "10.0.0.9";
        favorite.port = 1;
        favorite.alias = "Old name";
        favorite.pairId = "theirs";
        return {favorite};
    }

    // The claimed fingerprint and the presented certificate are separate arguments, so a test can
    // make them agree, disagree, or send no certificate with std::nullopt.
    Answer hello(const QString& claimed, int claimedPort, const std::optional<StoredSecurityContext>& presented)
    {
        const QByteArray body =
            QStringLiteral(R"({"alias":"B","deviceType":"linux","fingerprint":"%1","port":%2,"version":"L10"})")
                .arg(claimed)
                .arg(claimedPort)
                .toUtf8();
        return call(time, a.port(), "POST", "/corvel/vantor/hello", body, presented);
    }

    // Nearby devices are keyed by address. Both servers run on loopback, so this key alone doesn't
    // tell B from A; the first test therefore compares fingerprint and port too.
    bool registeredB() const { return a.nearby.state().devices.contains("127.0.0.1"); }
    // The log line names the claimed port, and the tests claim either B's port or A's own, so both
    // forms count as a failed proof.
    bool proofFailedLogged() const
    {
        return a.logLines().contains(QStringLiteral("[TCP] Fingerprint of B, 127.0.0.1:%1 not proven").arg(b.port())) ||
               a.logLines().contains(QStringLiteral("[TCP] Fingerprint of B, 127.0.0.1:%1 not proven").arg(a.port()));
    }

    // Declared before the fixtures because both are constructed with it; members are destroyed in
    // reverse order, so it also outlives them.
    FakeTimeSource time;
    ServerFixture a{identity(1), time, favoriteOfB()};
    ServerFixture b{identity(2), time};
};

} // namespace

TEST_F(HelloIdentityTest, ClientCertificateProvesTheClaimAtOnce)
{
    Answer answer = hello(identity(2).certificateHash, b.port(), identity(2));
    EXPECT_EQ(answer.status, 200);
    // Registered before the answer left.
    ASSERT_TRUE(registeredB());
    const Device device = *a.nearby.state().devices.find("127.0.0.1");
    EXPECT_EQ(device.fingerprint, identity(2).certificateHash);
    EXPECT_EQ(device.port, b.port());
    EXPECT_EQ(device.deviceType, DeviceType::linux);
    // Still one entry: the favourite was updated in place, not added a second time under the new
    // address.
    ASSERT_EQ(a.favorites.state().size(), 1u);
    EXPECT_EQ(a.favorites.state()[0].ip, "127.0.0.1");
    EXPECT_EQ(a.favorites.state()[0].port, b.port());
    EXPECT_EQ(a.favorites.state()[0].alias, "B");
    EXPECT_EQ(a.favorites.state()[0].pairId, QString("theirs"));
    EXPECT_EQ(a.persisted.size(), 1u);
}

TEST_F(HelloIdentityTest, WithoutCertificateTheClaimIsProvenByAskingBack)
{
    Answer answer = hello(identity(2).certificateHash, b.port(), std::nullopt);
    EXPECT_EQ(answer.status, 200);
    EXPECT_FALSE(registeredB()) << "nothing is believed before the request back";
    // The answer leaves before the proof is done, so registration and the saved favourite both
    // have to be waited for.
    ASSERT_TRUE(waitUntil([&] { return registeredB() && !a.persisted.empty(); }));
    EXPECT_EQ(a.favorites.state()[0].ip, "127.0.0.1");
    EXPECT_EQ(a.favorites.state()[0].port, b.port());
    EXPECT_FALSE(proofFailedLogged());
}

TEST_F(HelloIdentityTest, WithoutCertificateAClaimThatTheAddressDoesNotBackIsIgnored)
{
    // B's fingerprint claimed, but the claimed port is A's own server, which has another certificate.
    Answer answer = hello(identity(2).certificateHash, a.port(), std::nullopt);
    EXPECT_EQ(answer.status, 200);
    // An ignored claim changes no state, so the log line is the sign that the check has ended.
    // Without this wait the expectations below would hold merely because nothing had happened yet.
    ASSERT_TRUE(waitUntil([&] { return proofFailedLogged(); }));
    EXPECT_FALSE(registeredB());
    EXPECT_EQ(a.favorites.state()[0].ip, "10.0.0.9");
    EXPECT_TRUE(a.persisted.empty());
}

// B really does answer at the claimed port, so asking back would succeed here. The mismatched
// certificate has to settle the matter by itself, without falling back to that request.
TEST_F(HelloIdentityTest, AnotherClientCertificateNeverProvesTheClaim)
{
    Answer answer = hello(identity(2).certificateHash, b.port(), identity(3));
    EXPECT_EQ(answer.status, 200);
    // No wait is needed: the claim is already rejected when the answer arrives.
    EXPECT_TRUE(proofFailedLogged());
    // Gives a wrongly started request back time to reach B before its request count is compared.
    drainEvents(20);
    EXPECT_FALSE(registeredB());
    EXPECT_EQ(a.favorites.state()[0].ip, "10.0.0.9");
    EXPECT_EQ(b.server.httpServer()->handledRequests(), 1u) << "only B's own readiness probe: no request back";
}

// A stranger's unproven hellos and pairing requests and its info announcements each make this
// device ask back: at most eight such probes run at once, and the rest are dropped with one line.
TEST_F(HelloIdentityTest, ProbesPastTheBoundAreDropped)
{
    const int bound = ProbeLimiter::kMaxRunning;
    // Servers that take the request back and never answer; time stands still.
    std::vector<std::unique_ptr<QuietTlsServer>> quiet;
    // Two servers more than the bound. With a bound of 8, ten hellos go out, the first eight hold
    // a probe each, and the ninth and tenth are dropped.
    for (int i = 0; i < bound + 2; ++i)
        quiet.push_back(std::make_unique<QuietTlsServer>(identity(2)));
    auto requestsRead = [&] {
        int n = 0;
        for (const auto& server : quiet)
            n += server->requestsRead();
        return n;
    };
    // A dropped hello still gets 200, so the sender can't tell from the status whether its claim
    // is being checked.
    for (const auto& server : quiet)
        EXPECT_EQ(hello(identity(2).certificateHash, server->serverPort(), std::nullopt).status, 200);
    ASSERT_TRUE(waitUntil([&] { return requestsRead() == bound; }));
    // Reaching the bound doesn't show that it holds; a ninth request could still be on its way, so
    // the count is compared again after more events.
    drainEvents(50);
    EXPECT_EQ(requestsRead(), bound);
    // Two hellos were dropped but only one line is logged, so a flood of hellos doesn't flood the
    // log.
    EXPECT_EQ(a.logLines().count(QStringLiteral("[TCP] Too many unproven hellos to check; ignoring some")), 1);

    // A pairing request that would need the request back is refused at once.
    const QByteArray pairBody =
        QStringLiteral(R"({"info":{"alias":"B","fingerprint":"%1","port":%2,"version":"L10"},"pairId":"t"})")
            .arg(identity(2).certificateHash)
            .arg(quiet[0]->serverPort())
            .toUtf8();
    auto paired = startCall(time, a.port(), QStringLiteral("/corvel/vantor/pair"), pairBody, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return paired->answer.has_value(); }));
    EXPECT_EQ(paired->answer->status, 404);
    EXPECT_EQ(a.logLines().count(QStringLiteral("[TCP] Too many unproven pairing requests to check; refusing some")),
              1);

    // An info request that announces its sender is answered, and its check is dropped.
    const Answer info = call(time, a.port(), "GET",
                             QStringLiteral("/corvel/vantor/info?announce=true&port=%1").arg(quiet[1]->serverPort()));
    EXPECT_EQ(info.status, 200);
    drainEvents(20);
    EXPECT_TRUE(a.nearby.announced.empty());
    EXPECT_EQ(a.logLines().count(QStringLiteral("[TCP] Too many announced peers to check; ignoring some")), 1);
    EXPECT_EQ(requestsRead(), bound);

    // The held probes end unproven; their places are free again.
    for (const auto& server : quiet)
        server->closeAll();
    ASSERT_TRUE(waitUntil([&] { return a.logLines().filter(QStringLiteral(" not proven")).size() == bound; }));
    // This server's first hello was dropped, so it has read no request yet. Its probe now takes a
    // freed place and raises the total from 8 to 9.
    EXPECT_EQ(hello(identity(2).certificateHash, quiet[bound]->serverPort(), std::nullopt).status, 200);
    ASSERT_TRUE(waitUntil([&] { return requestsRead() == bound + 1; }));
    // Sent while the probe to quiet[bound] is still held, so an announcement can get a place
    // beside a running probe once there is room.
    EXPECT_EQ(call(time, a.port(), "GET", QStringLiteral("/corvel/vantor/info?announce=true&port=1")).status, 200);
    ASSERT_TRUE(waitUntil([&] { return a.nearby.announced.size() == 1; }));
    quiet[bound]->closeAll();
    ASSERT_TRUE(waitUntil([&] { return a.logLines().filter(QStringLiteral(" not proven")).size() == bound + 1; }));
}

// Anyone on the link can flood it with mDNS services whose checks never end: they hold only their
// share of the stranger probes, so an unproven hello is still proven by asking back.
TEST_F(HelloIdentityTest, UnprovenHelloIsStillProvenDuringAnMdnsFlood)
{
    auto backend = std::make_unique<FakeMdnsBackend>();
    // Ownership of the backend moves into the service below, so the raw pointer is kept to reach
    // the browse it starts.
    FakeMdnsBackend* fake = backend.get();
    // Declared before the service that points to it, so it is destroyed after that service.
    FakeMdnsRegistry checks;
    MdnsServiceDeps deps;
    deps.backend = std::move(backend);
    deps.registry = &checks;
    deps.deviceName = [] { return QStringLiteral("A"); };
    deps.fingerprint = [] { return identity(1).certificateHash; };
    deps.localIps = [] { return QStringList{QStringLiteral("192.168.1.20")}; };
    // The service must share A's limiter. With one of its own, the flood could never compete with
    // the hello for places and the test would prove nothing.
    deps.probes = a.probes;
    MdnsService mdns(std::move(deps));
    runTask(mdns.browse());
    auto& browse = *fake->browses.back();
    for (int i = 0; i < 300; ++i) {
        MdnsServiceInfo service{QStringLiteral("Flood %1").arg(i), MdnsService::kServiceType, 41282};
        service.txt = {{QStringLiteral("v"), QStringLiteral("L10")},
                       {QStringLiteral("fp"), QStringLiteral("%1").arg(i, 40, 10, QLatin1Char('0'))},
                       {QStringLiteral("ip4"), QStringLiteral("192.168.1.%1").arg(10 + i % 200)}};
        service.host = QStringLiteral("flood.local");
        browse.emitEvent(MdnsBrowseEvent::Kind::resolved, service);
    }
    drainEvents();
    // Of the 300 services only the mDNS share got a check, and none of these checks is answered
    // until the end of the test.
    ASSERT_EQ(checks.checks.size(), std::size_t(ProbeLimiter::kMaxMdnsShare));

    EXPECT_EQ(hello(identity(2).certificateHash, b.port(), std::nullopt).status, 200);
    ASSERT_TRUE(waitUntil([&] { return registeredB(); }));
    EXPECT_FALSE(proofFailedLogged());
    EXPECT_TRUE(a.logLines().filter(QStringLiteral("ignoring some")).isEmpty());

    runTask(mdns.stopBrowsing());
    // Ends the held checks while the service and the registry still exist, then lets what waited
    // on them finish.
    for (auto& check : checks.checks)
        check.answer.answer(std::nullopt);
    drainEvents();
}
