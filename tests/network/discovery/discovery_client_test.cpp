/*
 * Runs the discovery client against real HTTPS servers on loopback and checks which answers become
 * a device. A fake peer with the certificate of identity(2) records the queries it gets and
 * answers with a status and body that a test can change between requests. The client acts as
 * identity(1) and takes its server state from a fixture beside it, which is stopped until a test
 * starts it. Requests run one after another through runTask, so recorded queries and log lines
 * come in a fixed order.
 */
#include "network/discovery/discovery_client.h"

#include "../server/server_fixture.h"
#include "core/model/api_route.h"
#include "network/client/peer_http_clients.h"
#include "network/http/http_server.h"

#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;

namespace {

RegisterDto describing(const QString& fingerprint, std::optional<qint64> port)
{
    return RegisterDto{QStringLiteral("Peer"), QStringLiteral("Linux"), DeviceType::linux, fingerprint, port,
                       QStringLiteral("L10")};
}

// Another program on loopback that answers every info and hello request as told, with the
// certificate of identity(2).
struct FakePeer {
    int status = 200;
    QByteArray body;
    std::vector<QueryItems> queries;
    // Declared last so that it is destroyed first, before the body and queries its handler uses.
    std::unique_ptr<HttpServer> server;

    FakePeer()
    {
        HttpRouter router;
        // The handler keeps this, so a FakePeer must stay where it was built. It reads status and
        // body at each request, which lets a test change the answer while the server runs.
        auto answer = [this](HttpRequest& request) -> QCoro::Task<HttpResponse> {
            queries.push_back(request.query());
            HttpResponse response;
            response.status = status;
            response.headers.push_back({QByteArray("content-type"), QByteArray("application/json")});
            response.body = body;
            co_return response;
        };
        router.get(apiRoutePath(ApiRoute::info), answer);
        router.post(apiRoutePath(ApiRoute::hello), answer);
        // The routes must be in the router before it is moved into the server. Port 0 then lets
        // the system pick a free port, which port() reports.
        server = std::make_unique<HttpServer>(std::move(router));
        server->listen(QHostAddress::LocalHost, 0, clientTlsWith(identity(2)));
    }
    int port() const { return server->port(); }
    void answerWith(const RegisterDto& dto) { body = QByteArray::fromStdString(dto.toJson().dump()); }
};

// This device (identity(1)) with its own server fixture, the client under test beside it.
struct ClientSide {
    // The members are built in this order: the clients need the fixture's registry, and the client
    // needs both. The server state comes through a function, so a later start of the fixture is
    // seen by the client.
    ServerFixture own{identity(1)};
    PeerHttpClients clients = createPeerHttpClients(identity(1), own.registry);
    DiscoveryClient client{DiscoveryClientServices{clients.shortClient, own.registry, own.log,
                                                   LocalDeviceInfo{DeviceType::linux, QStringLiteral("Linux")},
                                                   identity(1).certificateHash, [this] { return own.server.state(); },
                                                   [] {
                                                       return DiscoverySettings{QStringLiteral("Desk"), 41282};
                                                   }}};
};

QString fingerprintOf(int which)
{
    return identity(which).certificateHash;
}

} // namespace

TEST(DiscoveryClient, RequestInfoChecksBothFingerprints)
{
    const QString peerFp = fingerprintOf(2);
    const QString other = QString(40, QLatin1Char('b'));
    // The fingerprint in the body has to match the TLS certificate and, where the caller gives
    // one, the expected value. In the last case the body fails both checks, and the single log
    // line shows that the mismatch with the expected value is the one reported.
    struct Case {
        const char* name;
        RegisterDto answer;
        std::optional<QString> expected;
        bool found;
        QString logLine;
    } cases[] = {
        {"matching", describing(peerFp, 5000), std::nullopt, true, {}},
        {"matching and expected", describing(peerFp, 5000), peerFp, true, {}},
        {"letter case only", describing(peerFp.toUpper(), 5000), peerFp, true, {}},
        {"body names another certificate", describing(other, 5000), std::nullopt, false,
         "[TCP] Certificate fingerprint mismatch from 127.0.0.1: expected DTO " + other + ", observed TLS " + peerFp},
        {"body differs from the expected", describing(other, 5000), peerFp, false,
         "[TCP] Device fingerprint mismatch from 127.0.0.1: expected " + peerFp + ", got " + other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientSide side;
        FakePeer peer;
        peer.answerWith(c.answer);
        const std::optional<Device> device =
            runTask(side.client.requestInfo(false, QStringLiteral("127.0.0.1"), peer.port(), c.expected));
        EXPECT_EQ(device.has_value(), c.found);
        if (device) {
            // The fingerprint is kept as the body spelled it, upper case included. The port comes
            // from the body too, but the ip is the address that was asked.
            EXPECT_EQ(device->fingerprint, c.answer.fingerprint);
            EXPECT_EQ(device->port, 5000);
            EXPECT_EQ(device->ip, "127.0.0.1");
        }
        EXPECT_EQ(side.own.logLines(), c.logLine.isEmpty() ? QStringList{} : QStringList{c.logLine});
    }
}

TEST(DiscoveryClient, AnswerWithoutUsablePortGivesTheAskedPort)
{
    // Nobody can be reached on port 0, so it counts as a missing port.
    for (const std::optional<qint64> port : {std::optional<qint64>{}, std::optional<qint64>{0}}) {
        ClientSide side;
        FakePeer peer;
        peer.answerWith(describing(fingerprintOf(2), port));
        const std::optional<Device> device =
            runTask(side.client.requestInfo(false, QStringLiteral("127.0.0.1"), peer.port()));
        ASSERT_TRUE(device);
        EXPECT_EQ(device->port, peer.port());
    }
}

TEST(DiscoveryClient, FailuresGiveNoneSilently)
{
    ClientSide side;
    FakePeer peer;
    // A body that is not a description, an error status, nobody listening.
    peer.body = "{\"alias\": 5}";
    EXPECT_FALSE(runTask(side.client.requestInfo(false, QStringLiteral("127.0.0.1"), peer.port())));
    // The body is valid now, so the status 500 alone has to make the request fail.
    peer.answerWith(describing(fingerprintOf(2), 5000));
    peer.status = 500;
    EXPECT_FALSE(runTask(side.client.requestInfo(false, QStringLiteral("127.0.0.1"), peer.port())));
    EXPECT_FALSE(runTask(side.client.requestInfo(false, QStringLiteral("127.0.0.1"), freePort())));
    EXPECT_TRUE(side.own.logLines().isEmpty());
}

// Forms of 127.0.0.1 that a URL parser reads as that address: none reaches the listener there.
TEST(DiscoveryClient, AddressesNotInCanonicalFormAreNeverContacted)
{
    ClientSide side;
    FakePeer peer;
    peer.answerWith(describing(fingerprintOf(2), 5000));
    // 0177 is octal and 0x7f hexadecimal for 127, and 2130706433 is 127 * 2^24 + 1. The last two
    // differ from the valid address by a single space.
    for (const char* ip : {"127.0.0.01", "0177.0.0.1", "127.000.000.001", "0x7f.0.0.1", "127.1", "2130706433",
                           " 127.0.0.1", "127.0.0.1 "}) {
        EXPECT_FALSE(runTask(side.client.requestInfo(false, QString::fromLatin1(ip), peer.port()))) << ip;
        EXPECT_FALSE(runTask(side.client.sendHello(fingerprintOf(2), QString::fromLatin1(ip), peer.port()))) << ip;
    }
    // The peer listens at the very address these forms stand for, so an empty list shows that no
    // request was sent, not merely that an answer was refused.
    EXPECT_TRUE(peer.queries.empty());
    // The canonical form is served.
    EXPECT_TRUE(runTask(side.client.requestInfo(false, QStringLiteral("127.0.0.1"), peer.port())));
    EXPECT_EQ(peer.queries.size(), 1u);
}

TEST(DiscoveryClient, OwnAddressGivesNone)
{
    ClientSide side;
    ASSERT_TRUE(side.own.start());
    // Something does listen here: the fixture's server, which shares identity(1) with the client.
    // Returning a device would make this device its own peer.
    EXPECT_FALSE(runTask(side.client.requestInfo(true, QStringLiteral("127.0.0.1"), side.own.port())));
}

TEST(DiscoveryClient, AnnounceSendsThePortOnlyWhileTheServerRuns)
{
    ClientSide side;
    FakePeer peer;
    peer.answerWith(describing(fingerprintOf(2), 5000));
    const QString deviceId = fingerprintOf(1);

    // The three requests match the expected entries below: announcing with the server stopped,
    // announcing with it running, and not announcing while it runs. In the first, the port 41282
    // from the settings must not be sent in place of a running server's port.
    ASSERT_TRUE(runTask(side.client.requestInfo(true, QStringLiteral("127.0.0.1"), peer.port())));
    ASSERT_TRUE(side.own.start());
    const QString running = QString::number(side.own.port());
    ASSERT_TRUE(runTask(side.client.requestInfo(true, QStringLiteral("127.0.0.1"), peer.port())));
    ASSERT_TRUE(runTask(side.client.requestInfo(false, QStringLiteral("127.0.0.1"), peer.port())));

    const std::vector<QueryItems> expected = {
        {{"deviceId", deviceId}, {"announce", "true"}},
        {{"deviceId", deviceId}, {"announce", "true"}, {"port", running}},
        {{"deviceId", deviceId}},
    };
    EXPECT_EQ(peer.queries, expected);
}

TEST(DiscoveryClient, SendHelloPostsOwnDescriptionAndLogs)
{
    ClientSide side;
    FakePeer peer;
    peer.answerWith(describing(fingerprintOf(2), 5000));
    const std::optional<Device> device =
        runTask(side.client.sendHello(fingerprintOf(2), QStringLiteral("127.0.0.1"), peer.port()));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->fingerprint, fingerprintOf(2));

    // Nobody listens on this port, so the connection fails after its start was logged. Two calls
    // therefore give three lines, and the reason at the end of the last one is left out of the
    // comparison.
    const int closed = freePort();
    EXPECT_FALSE(runTask(side.client.sendHello(std::nullopt, QStringLiteral("127.0.0.1"), closed)));
    const QStringList lines = side.own.logLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("[TCP] Sending /HELLO to 127.0.0.1:%1").arg(peer.port()));
    EXPECT_EQ(lines[1], QStringLiteral("[TCP] Sending /HELLO to 127.0.0.1:%1").arg(closed));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("[TCP] Failed /HELLO to 127.0.0.1:%1: ").arg(closed)))
        << lines[2].toStdString();
}

TEST(DiscoveryClient, OwnRegisterDtoFollowsTheRunningServer)
{
    ClientSide side;
    RegisterDto dto = side.client.ownRegisterDto();
    EXPECT_EQ(dto, (RegisterDto{"Desk", "Linux", DeviceType::linux, fingerprintOf(1), 41282, "L10"}));
    ASSERT_TRUE(side.own.start(QStringLiteral("Running Name")));
    dto = side.client.ownRegisterDto();
    EXPECT_EQ(dto.alias, "Running Name");
    // This is the port the server was really bound to, no longer 41282 from the settings.
    EXPECT_EQ(dto.port, side.own.port());
}

TEST(DiscoveryClient, LocalServerAliveOnlyForOwnServer)
{
    ClientSide side;
    FakePeer foreign;
    foreign.answerWith(describing(fingerprintOf(2), 5000));
    // The peer is on this machine and its body is a valid description, yet a 200 is no better than
    // an error here: it describes identity(2), not this device.
    for (const int status : {200, 404, 500}) {
        foreign.status = status;
        EXPECT_FALSE(runTask(side.client.isLocalServerAlive(foreign.port()))) << status;
    }
    EXPECT_FALSE(runTask(side.client.isLocalServerAlive(freePort())));
    ASSERT_TRUE(side.own.start());
    EXPECT_TRUE(runTask(side.client.isLocalServerAlive(side.own.port())));
}

// A device that answers a probe with a record nested as deep, or an object as wide, as an answer may be.
TEST(DiscoveryClient, DeepAndWideAnswersFailCleanly)
{
    const QByteArray fp = fingerprintOf(2).toUtf8();
    // The tail of a record. It starts with a comma and ends with the closing brace, so what comes
    // before must be an open object with at least one member.
    const QByteArray rest = R"(,"fingerprint":")" + fp + R"(","port":5000,"version":"L10"})";
    // Writes open levels times, then close as often: two levels of [ and ] give [[]]. Objects need
    // a value in the middle to be valid JSON, hence the 1; arrays may be empty.
    auto nested = [](std::size_t levels, const QByteArray& open, const QByteArray& close) {
        QByteArray text;
        text.reserve(static_cast<qsizetype>(levels) * (open.size() + close.size()));
        for (std::size_t i = 0; i < levels; ++i)
            text += open;
        text += open.startsWith('{') ? "1" : "";
        for (std::size_t i = 0; i < levels; ++i)
            text += close;
        return text;
    };
    QByteArray wide = R"({"alias":"Wide")";
    // Members w0, w1 and so on are added until the text reaches a million bytes, which leaves over
    // 48,000 bytes under the 1 MiB limit for the last member and the tail.
    for (int i = 0; wide.size() < 1'000'000; ++i)
        wide += ",\"w" + QByteArray::number(i) + "\":" + QByteArray::number(i);
    wide += rest;

    struct Case {
        const char* name;
        QByteArray body;
        bool found;
    };
    const Case cases[] = {
        {"alias 450,000 levels deep", R"({"alias":)" + nested(450'000, "[", "]") + rest, false},
        {"objects at the top", nested(170'000, R"({"a":)", "}"), false},
        {"one wide record, as before", wide, true},
    };
    ClientSide side;
    FakePeer peer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps size out of the result: 170,000 levels of 5 + 1 bytes and the 1 in the middle make
        // 1,020,001 bytes, under 1,048,576. A refusal then has to come from the depth.
        ASSERT_LE(c.body.size(), 1024 * 1024);
        peer.body = c.body;
        const std::optional<Device> device =
            runTask(side.client.requestInfo(false, QStringLiteral("127.0.0.1"), peer.port()));
        EXPECT_EQ(device.has_value(), c.found);
        if (device) {
            EXPECT_EQ(device->alias, "Wide");
        }

        // The answer itself arrives whole, decoded only when it is within the bound.
        HttpClientRequest request;
        request.method = "GET";
        request.url = QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(peer.port()).arg(apiRoutePath(ApiRoute::info)));
        const HttpAnswer answer = runTask(side.clients.shortClient->send(std::move(request)));
        // Nesting that is too deep does not fail the request itself: the bytes arrive in full and
        // json stays empty.
        EXPECT_EQ(answer.body.size(), c.body.size());
        EXPECT_EQ(answer.json.has_value(), c.found);

        // The client goes on.
        peer.answerWith(describing(fingerprintOf(2), 5000));
        EXPECT_TRUE(runTask(side.client.requestInfo(false, QStringLiteral("127.0.0.1"), peer.port())));
    }
}
