/*
 * Checks how a peer's address and query items become a URL, how a failed request becomes one line
 * of text, and which time limits the three peer HTTP clients carry. The URL and text tests call
 * plain functions and compare whole strings. The client tests read the options back, then run the
 * short client against a local TLS server while a fake clock decides when time passes. In that
 * last test the order matters: the server must have read the request before the clock moves, and
 * socket events are drained between the steps.
 */
#include "network/client/peer_http_clients.h"

#include "../http/http_test_fixture.h"
#include "core/security/peer_fingerprint_registry.h"
#include "core/security/security_context.h"
#include "core/util/error.h"
#include "fake_time_source.h"

#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

// The body is parsed when the content type is exactly application/json, and must then be valid,
// since parse throws otherwise. For a text answer json is left unset, so describeRequestError has
// to work from the body.
HttpAnswer answerOf(int status, const QByteArray& contentType, const QByteArray& body)
{
    HttpAnswer answer;
    answer.status = status;
    answer.headers = {{"Content-Type", contentType}};
    answer.body = body;
    if (contentType == "application/json") answer.json = nlohmann::ordered_json::parse(body.toStdString());
    return answer;
}

TEST(DescribeRequestError, DescribesAnswersByStatusCodeAndMessage)
{
    struct Case {
        HttpAnswer answer;
        QString text;
    };
    // A code in the JSON body joins the status after a slash, as in [500/SIZE_MISMATCH]; without
    // one the brackets hold the status alone. A text answer gives its whole body as the message.
    const QList<Case> cases = {
        {answerOf(405, "application/json", R"({"message":"Not allowed"})"), "[405] Not allowed"},
        {answerOf(500, "application/json", R"({"message":"Size mismatch: expected 3, got 2","code":"SIZE_MISMATCH"})"),
         "[500/SIZE_MISMATCH] Size mismatch: expected 3, got 2"},
        {answerOf(409, "application/json", R"({"message":"Blocked by another session"})"),
         "[409] Blocked by another session"},
        {answerOf(404, "text/plain; charset=utf-8", "Route not found"), "[404] Route not found"},
        {answerOf(500, "text/plain; charset=utf-8", "Internal Server Error"), "[500] Internal Server Error"},
    };
    for (const auto& c : cases) {
        const HttpRequestError error(HttpErrorKind::status, QStringLiteral("HTTP error"), c.answer);
        EXPECT_EQ(describeRequestError(error), c.text);
    }
    // No answer: the error's own text.
    EXPECT_EQ(describeRequestError(
                  HttpRequestError(HttpErrorKind::connectionTimeout, QStringLiteral("Connection timed out"))),
              QStringLiteral("Connection timed out"));
    EXPECT_EQ(describeRequestError(Error(QStringLiteral("other"))), QStringLiteral("other"));
}

TEST(PeerUrl, BuildsUrlsAndEncodesHostileValues)
{
    EXPECT_EQ(peerBaseUrl(ApiRoute::info, QStringLiteral("192.168.1.20"), 41282),
              QStringLiteral("https://192.168.1.20:41282/corvel/vantor/info"));
    EXPECT_EQ(
        peerUrl(ApiRoute::upload, QStringLiteral("192.168.1.20"), 41282,
                {{"sessionId", "9f0c4e2a7b1d4c3e8f6a5b4c3d2e1f00"}, {"fileId", "a-b.c_d~e"}, {"token", "0a1b"}}),
        QStringLiteral("https://192.168.1.20:41282/corvel/vantor/upload?sessionId=9f0c4e2a7b1d4c3e8f6a5b4c3d2e1f00"
                       "&fileId=a-b.c_d~e&token=0a1b"));
    // Encoding CR, LF, & and = keeps the value inside the token item: left as they are, the line
    // break would end the request line and &admin=1 would add a second item. The percent sign
    // becomes %25, so decoding gives the same value back.
    const QString hostile =
        peerUrl(ApiRoute::upload, QStringLiteral("10.0.0.2"), 1, {{"token", "x HTTP/1.1\r\nHost: evil&admin=1%"}});
    EXPECT_EQ(hostile,
              QStringLiteral(
                  "https://10.0.0.2:1/corvel/vantor/upload?token=x%20HTTP%2F1.1%0D%0AHost%3A%20evil%26admin%3D1%25"));
    // The type is local to this test, so this form of peerUrl has to take types it does not know
    // by name. The URL uses ip and port; the fingerprint does not appear in it.
    struct Device {
        QString ip;
        int port;
        QString fingerprint;
    };
    EXPECT_EQ(peerUrl(ApiRoute::cancel, Device{"10.0.0.3", 7, "ab"}, {{"sessionId", "s"}}),
              QStringLiteral("https://10.0.0.3:7/corvel/vantor/cancel?sessionId=s"));
}

// A URL parser reads "010.8.8.8" as 8.8.8.8: only the canonical dotted form goes into a URL.
TEST(PeerUrl, RefusesAddressesNotInCanonicalForm)
{
    for (const char* ip : {"010.8.8.8", "172.016.8.8", "10.0.0.01", "0x0a.0.0.1", "10.1", "167772161", " 10.0.0.1",
                           "10.0.0.256", "host.local", "::1", ""}) {
        EXPECT_THROW(peerBaseUrl(ApiRoute::hello, QString::fromLatin1(ip), 41282), Error) << ip;
        EXPECT_THROW(peerUrl(ApiRoute::info, QString::fromLatin1(ip), 41282, {{"deviceId", "x"}}), Error) << ip;
    }
}

TEST(PeerHttpClients, CarryTheirTimeOuts)
{
    FakeTimeSource time;
    PeerFingerprintRegistry registry(time);
    const StoredSecurityContext identity = createSecurityContext();
    const PeerHttpClients clients = createPeerHttpClients(identity, registry, time);
    using std::chrono::seconds;
    struct Case {
        std::shared_ptr<HttpClient> client;
        std::optional<Millis> connect, send, receive;
        Millis idle;
        bool decompress;
    };
    EXPECT_TRUE(clients.shortClient->options().receiveTimeoutIsDeadline);
    EXPECT_FALSE(clients.longClient->options().receiveTimeoutIsDeadline);
    EXPECT_FALSE(clients.uploadClient->options().receiveTimeoutIsDeadline);
    for (const auto& c : {Case{clients.shortClient, seconds(2), seconds(2), seconds(2), seconds(15), true},
                          Case{clients.longClient, kNoLimit, kNoLimit, std::nullopt, seconds(15), true},
                          Case{clients.uploadClient, seconds(10), kNoLimit, seconds(120), seconds(30), false}}) {
        const HttpClientOptions& o = c.client->options();
        EXPECT_EQ(o.connectTimeout, c.connect);
        EXPECT_EQ(o.sendTimeout, c.send);
        EXPECT_EQ(o.receiveTimeout, c.receive);
        EXPECT_EQ(o.idleTimeout, c.idle);
        EXPECT_EQ(o.autoDecompress, c.decompress);
        EXPECT_EQ(o.maxConnectionsPerHost, 6);
    }
    // The send time-out defaults to the connect time-out, the idle one to 15 s.
    auto client =
        createPeerHttpClient(identity, registry, Millis(100), std::nullopt, std::nullopt, std::nullopt, true, time);
    EXPECT_EQ(client->options().sendTimeout, Millis(100));
    // The receive limit has no such default: left empty, it stays empty.
    EXPECT_EQ(client->options().receiveTimeout, std::nullopt);
    EXPECT_EQ(client->options().idleTimeout, seconds(15));
}

// The short client's 2 s run from the request's last byte to the answer's last byte: a server that
// answers a byte every half second loses it at 2 s, whether it trickles the head or the body.
TEST(PeerHttpClients, ShortClientBoundsTheWholeAnswer)
{
    const QByteArray body = R"({"alias":"slow","x":1})";
    // Content-Length promises the 22 bytes of the body, so three trickled bytes can never complete
    // the answer in either case.
    const QByteArray head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\n\r\n";
    struct Case {
        const char* name;
        // Sent at once when the request arrived.
        QByteArray first;
        // Then one byte each 500 ms.
        QByteArray trickled;
    };
    for (const Case& c : {Case{"head trickles", {}, head + body}, Case{"body trickles", head, body}}) {
        FakeTimeSource time;
        PeerFingerprintRegistry registry(time);
        const PeerHttpClients clients = createPeerHttpClients(clientIdentity(), registry, time);
        QuietTlsServer server;
        auto pending = startPending(clients.shortClient->send(
            HttpClientRequest{"GET", QUrl(QStringLiteral("https://127.0.0.1:%1/info").arg(server.serverPort()))}));
        // The 2 s start at the request's last byte, so the clock stands still until the server has
        // read it. The drain then gives the client's own events a turn.
        ASSERT_TRUE(waitUntil([&] { return server.requestsRead() == 1; })) << c.name;
        drainEvents(20);
        if (!c.first.isEmpty()) {
            ASSERT_TRUE(server.send(c.first));
        }
        // Bytes arrive at 500, 1000 and 1500 ms. A limit that began again at each byte would last
        // until 3500 ms; this one must hold at 1500 + 499 = 1999 ms and end at 2000 ms.
        for (int i = 0; i < 3; ++i) {
            time.advance(Millis(500));
            ASSERT_TRUE(server.send(c.trickled.mid(i, 1)));
            drainEvents(20);
        }
        time.advance(Millis(499));
        drainEvents(20);
        EXPECT_FALSE(pending->finished) << c.name;
        time.advance(Millis(1));
        ASSERT_TRUE(waitUntil([&] { return pending->finished; })) << c.name;
        EXPECT_EQ(requestErrorOf(*pending).kind(), HttpErrorKind::receiveTimeout) << c.name;
        // A connection with a half-read answer cannot carry another request, so it must not stay
        // active after the time-out.
        EXPECT_EQ(clients.shortClient->activeConnections(), 0) << c.name;
    }

    // A small answer that is whole just before the deadline arrives.
    FakeTimeSource time;
    PeerFingerprintRegistry registry(time);
    const PeerHttpClients clients = createPeerHttpClients(clientIdentity(), registry, time);
    QuietTlsServer server;
    auto pending = startPending(clients.shortClient->send(
        HttpClientRequest{"GET", QUrl(QStringLiteral("https://127.0.0.1:%1/info").arg(server.serverPort()))}));
    ASSERT_TRUE(waitUntil([&] { return server.requestsRead() == 1; }));
    drainEvents(20);
    time.advance(Millis(1999));
    // The clock is at 1999 ms and is not moved again, so the deadline cannot pass while the real
    // sockets deliver the answer.
    ASSERT_TRUE(server.send(head + body));
    ASSERT_TRUE(waitUntil([&] { return pending->finished; }));
    ASSERT_TRUE(pending->value.has_value());
    EXPECT_EQ(pending->value->body, body);
}

} // namespace
} // namespace loomtide::test
