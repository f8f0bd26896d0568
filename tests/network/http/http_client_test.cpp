/*
 * Runs the HTTP client against a local TLS server and checks its timeouts, cancellation,
 * certificate pinning, answer limits and connection cap. Time limits follow the fixture's clock,
 * which moves only when a test advances it, while socket traffic is real. Tests therefore wait for
 * an observable network state first, then move the clock, then wait for the request to finish.
 * Handlers that block on a gate keep a request open for as long as a test needs.
 */
#include "http_test_fixture.h"

#include <QBuffer>
#include <QTcpServer>

namespace loomtide::test {
namespace {

using ClientTest = HttpFixture;

// All three limits are equal, so the error kind alone tells which one ended a request. Tests step
// to 1999 ms, expect nothing, then add the last millisecond.
HttpClientOptions shortOptions()
{
    HttpClientOptions options;
    options.connectTimeout = Millis(2000);
    options.sendTimeout = Millis(2000);
    options.receiveTimeout = Millis(2000);
    return options;
}

// The listener completes the TCP connection but never answers the TLS hello, so this shows that
// the connect limit covers the handshake too.
TEST_F(ClientTest, ConnectTimesOutAgainstAListenerThatNeverShakesHands)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    auto client = makeClient(shortOptions());
    auto pending = startPending(client->send(
        HttpClientRequest{"GET", QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(silent.serverPort()))}));
    // A pending connection proves that TCP is up, so what the client still waits for is the
    // handshake.
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }));
    drainEvents(20);
    time.advance(Millis(1999));
    // Gives a limit that fires too early the chance to show before the check that the request is
    // still open.
    drainEvents(20);
    EXPECT_FALSE(pending->finished);
    time.advance(Millis(1));
    ASSERT_TRUE(waitUntil([&] { return pending->finished; }));
    EXPECT_EQ(requestErrorOf(*pending).kind(), HttpErrorKind::connectionTimeout);
}

TEST_F(ClientTest, ReceiveTimesOutAndCancelAbortsWhileTheServerNeverAnswers)
{
    // Handlers capture this gate and the counter by reference, so both must live until the last
    // handler is done.
    OneShot<bool> never;
    int started = 0;
    HttpRouter router;
    router.post(QStringLiteral("/wait"), [&](HttpRequest&) -> QCoro::Task<HttpResponse> {
        ++started;
        co_await never.wait();
        co_return HttpResponse::empty(204);
    });
    startServer(std::move(router));
    auto client = makeClient(shortOptions());

    auto timed = startPending(client->send(HttpClientRequest{"POST", url(QStringLiteral("/wait"))}));
    // The handler has started, so the request has arrived and only the answer is outstanding when
    // the clock moves.
    ASSERT_TRUE(waitUntil([&] { return started == 1; }));
    drainEvents(20);
    time.advance(Millis(1999));
    drainEvents(20);
    EXPECT_FALSE(timed->finished);
    time.advance(Millis(1));
    ASSERT_TRUE(waitUntil([&] { return timed->finished; }));
    EXPECT_EQ(requestErrorOf(*timed).kind(), HttpErrorKind::receiveTimeout);

    CancelToken cancel;
    HttpClientRequest request{"POST", url(QStringLiteral("/wait"))};
    // The request holds a copy of the token, yet cancelling the original below aborts it: copies
    // share one state.
    request.cancel = cancel;
    auto cancelled = startPending(client->send(request));
    ASSERT_TRUE(waitUntil([&] { return started == 2; }));
    cancel.cancel();
    ASSERT_TRUE(waitUntil([&] { return cancelled->finished; }));
    EXPECT_EQ(requestErrorOf(*cancelled).kind(), HttpErrorKind::cancelled);

    // Already cancelled: nothing is sent.
    auto early = startPending(client->send(request));
    ASSERT_TRUE(waitUntil([&] { return early->finished; }));
    EXPECT_EQ(requestErrorOf(*early).kind(), HttpErrorKind::cancelled);
    // Still two, from the timed and the cancelled request: the third never reached the handler.
    EXPECT_EQ(started, 2);
    // Lets any handler still waiting finish while the locals it refers to exist.
    never.answer(true);
    drainEvents();
}

// The certificate is checked on the request's own handshake, before a request byte goes out.
TEST_F(ClientTest, PinnedRequestsAcceptOnlyTheirFingerprint)
{
    HttpRouter router;
    router.get(QStringLiteral("/info"),
               [](HttpRequest&) -> QCoro::Task<HttpResponse> { co_return HttpResponse::json(200, "{}"); });
    startServer(std::move(router), identityB());
    const quint16 port = server->port();
    // Both fingerprints are expected at this address, so the registry alone would accept the
    // server's B. The refusal below can then come only from the request's own pin to A.
    registry.expect(identityA().certificateHash, QStringLiteral("127.0.0.1"), port);
    registry.expect(identityB().certificateHash, QStringLiteral("127.0.0.1"), port);
    auto client = makeClient(shortOptions());

    HttpClientRequest pinnedToA{"GET", url(QStringLiteral("/info"))};
    pinnedToA.expectedFingerprint = identityA().certificateHash;
    auto refused = startPending(client->send(pinnedToA));
    ASSERT_TRUE(waitUntil([&] { return refused->finished; }));
    EXPECT_EQ(requestErrorOf(*refused).kind(), HttpErrorKind::connectionError);
    // The connection failed before any HTTP exchange, so the error carries no answer.
    EXPECT_FALSE(requestErrorOf(*refused).answer().has_value());
    EXPECT_EQ(server->handledRequests(), 0u);
    // The fingerprint seen is recorded even though the request was refused.
    EXPECT_EQ(registry.observed(QStringLiteral("127.0.0.1"), port), identityB().certificateHash);

    HttpClientRequest pinnedToB{"GET", url(QStringLiteral("/info"))};
    pinnedToB.expectedFingerprint = identityB().certificateHash;
    const HttpAnswer answer = runTask(client->send(pinnedToB));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.peerFingerprint, identityB().certificateHash);
}

// Without a pin of its own a request is judged by what the registry expects for that host and
// port: nothing expected accepts, a different fingerprint refuses, an expired expectation accepts
// again.
TEST_F(ClientTest, UnpinnedRequestsFollowTheRegistry)
{
    HttpRouter router;
    router.get(QStringLiteral("/info"),
               [](HttpRequest&) -> QCoro::Task<HttpResponse> { co_return HttpResponse::json(200, "{}"); });
    startServer(std::move(router), identityB());
    const quint16 port = server->port();
    auto client = makeClient(shortOptions());

    // Nothing expected: accepted and observed.
    EXPECT_EQ(runTask(client->send(HttpClientRequest{"GET", url(QStringLiteral("/info"))})).status, 200);
    EXPECT_EQ(registry.observed(QStringLiteral("127.0.0.1"), port), identityB().certificateHash);

    // Another fingerprint expected there: refused.
    registry.expect(identityA().certificateHash, QStringLiteral("127.0.0.1"), port);
    auto refused = startPending(client->send(HttpClientRequest{"GET", url(QStringLiteral("/info"))}));
    ASSERT_TRUE(waitUntil([&] { return refused->finished; }));
    EXPECT_EQ(requestErrorOf(*refused).kind(), HttpErrorKind::connectionError);
    // Only the first request counts; the refused one never reached the server's handler.
    EXPECT_EQ(server->handledRequests(), 1u);

    // Once the expectation expired, accepted again.
    time.advance(PeerFingerprintRegistry::kExpectationLifetime + Millis(1000));
    EXPECT_EQ(runTask(client->send(HttpClientRequest{"GET", url(QStringLiteral("/info"))})).status, 200);
}

// A receiver refuses an upload before reading it; the sender reports that answer, not a send error.
TEST_F(ClientTest, EarlyAnswerDuringAnUploadIsReportedWithItsBody)
{
    HttpRouter router;
    // Answers without reading a byte of the body, so the client gets its 403 while it may still be
    // sending.
    router.post(QStringLiteral("/upload"), [](HttpRequest&) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse::json(403, R"({"message":"Invalid token","code":"TOKEN_INVALID"})");
    });
    startServer(std::move(router));
    auto client = makeClient(shortOptions());
    // 64 MiB keeps the upload going long enough for the answer to overtake it.
    constexpr qint64 kSize = 64LL * 1024 * 1024;
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(QByteArray(kSize, 'u'));
    buffer->open(QIODevice::ReadOnly);
    HttpClientRequest request{"POST", url(QStringLiteral("/upload?fileId=f&token=t&sessionId=s"))};
    request.stream = HttpBodyStream{buffer, kSize, 1024 * 1024};
    auto pending = startPending(client->send(request));
    // Waits longer than the other tests because of the size of the body.
    ASSERT_TRUE(waitUntil([&] { return pending->finished; }, 20000));
    const HttpRequestError error = requestErrorOf(*pending);
    EXPECT_EQ(error.kind(), HttpErrorKind::status);
    ASSERT_TRUE(error.answer().has_value());
    EXPECT_EQ(error.answer()->status, 403);
    ASSERT_TRUE(error.answer()->json.has_value());
    EXPECT_EQ((*error.answer()->json)["code"], "TOKEN_INVALID");
    // Status and code share the brackets, followed by the message taken from the JSON body.
    EXPECT_EQ(describeRequestError(error), QStringLiteral("[403/TOKEN_INVALID] Invalid token"));
}

// Tests both sides of the size limit: a body of exactly kMaxAnswerBodyBytes is returned whole, one
// byte more is a bad answer.
TEST_F(ClientTest, OversizedOrCompressedAnswersAreBadAnswers)
{
    HttpRouter router;
    router.get(QStringLiteral("/big"), [](HttpRequest&) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse::text(200, QString(int(kMaxAnswerBodyBytes) + 1, QLatin1Char('b')));
    });
    router.get(QStringLiteral("/gzip"), [](HttpRequest&) -> QCoro::Task<HttpResponse> {
        HttpResponse response = HttpResponse::text(200, QStringLiteral("not really"));
        // The body is plain text, so the header alone must cause the refusal; nothing here could
        // be unpacked.
        response.headers.append(std::pair<QByteArray, QByteArray>("Content-Encoding", "gzip"));
        co_return response;
    });
    router.get(QStringLiteral("/fits"), [](HttpRequest&) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse::text(200, QString(int(kMaxAnswerBodyBytes), QLatin1Char('b')));
    });
    startServer(std::move(router));
    auto client = makeClient(shortOptions());
    for (const QString& path : {QStringLiteral("/big"), QStringLiteral("/gzip")}) {
        auto pending = startPending(client->send(HttpClientRequest{"GET", url(path)}));
        ASSERT_TRUE(waitUntil([&] { return pending->finished; }));
        // On a mismatch the message shows the path and the size of the body that was wrongly
        // accepted, or -1 if there was none.
        EXPECT_EQ(requestErrorOf(*pending).kind(), HttpErrorKind::badAnswer)
            << path.toStdString() << (pending->value ? pending->value->body.size() : -1);
    }
    EXPECT_EQ(runTask(client->send(HttpClientRequest{"GET", url(QStringLiteral("/fits"))})).body.size(),
              qsizetype(kMaxAnswerBodyBytes));
}

// Eight requests are started at once: six reach the handler, the seventh starts when one is
// answered, the eighth when more are.
TEST_F(ClientTest, AtMostSixConnectionsPerHostAndTheRestQueue)
{
    std::vector<OneShot<bool>> gates;
    int started = 0;
    HttpRouter router;
    router.post(QStringLiteral("/hold"), [&](HttpRequest&) -> QCoro::Task<HttpResponse> {
        OneShot<bool> gate;
        // Stores a copy that shares its state with the local gate. The handler waits on its own
        // copy, so growth of the vector can't disturb it.
        gates.push_back(gate);
        ++started;
        co_await gate.wait();
        co_return HttpResponse::json(200, "{}");
    });
    startServer(std::move(router));
    HttpClientOptions options;
    auto client = makeClient(options);
    std::vector<std::shared_ptr<Pending<HttpAnswer>>> pending;
    for (int i = 0; i < 8; ++i)
        pending.push_back(startPending(client->send(HttpClientRequest{"POST", url(QStringLiteral("/hold"))})));
    ASSERT_TRUE(waitUntil([&] { return started == 6; }));
    // Leaves time for a seventh request to slip through before the count is checked again.
    drainEvents(50);
    EXPECT_EQ(started, 6);
    gates.front().answer(true);
    ASSERT_TRUE(waitUntil([&] { return started == 7; }));
    // Opens all seven gates known so far, the first for a second time, so a repeated answer must
    // do no harm.
    for (auto& gate : gates)
        gate.answer(true);
    ASSERT_TRUE(waitUntil([&] { return started == 8; }));
    // The eighth handler added its gate after the previous loop, so another pass is needed to
    // release it.
    for (auto& gate : gates)
        gate.answer(true);
    ASSERT_TRUE(waitUntil(
        [&] { return std::all_of(pending.begin(), pending.end(), [](const auto& p) { return p->finished; }); }));
    for (const auto& p : pending)
        EXPECT_TRUE(p->value.has_value());
    EXPECT_EQ(client->activeConnections(), 0);
}

} // namespace
} // namespace loomtide::test
