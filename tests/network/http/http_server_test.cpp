#include "http_test_fixture.h"
#include "log_capture.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <deque>

namespace loomtide::test {
namespace {

QCoro::Task<HttpResponse> infoHandler(HttpRequest&)
{
    co_return HttpResponse::json(200, R"({"alias":"A"})");
}

HttpRouter basicRouter()
{
    HttpRouter router;
    router.get(QStringLiteral("/corvel/vantor/info"), infoHandler);
    router.post(QStringLiteral("/corvel/vantor/boom"), [](HttpRequest&) -> QCoro::Task<HttpResponse> {
        throw Error(QStringLiteral("escaped"));
        co_return HttpResponse::empty(200);
    });
    router.post(QStringLiteral("/corvel/vantor/hello"), [](HttpRequest& request) -> QCoro::Task<HttpResponse> {
        std::optional<QString> text = co_await readBodyLimited(request);
        if (!text) co_return HttpResponse::json(413, R"({"message":"Request body too large"})");
        co_return HttpResponse::text(200, QString::number(text->size()));
    });
    return router;
}

using ServerTest = HttpFixture;

TEST_F(ServerTest, RouterAnswersUnknownRoutesAndEscapedErrorsInPlainText)
{
    startServer(basicRouter());
    auto client = makeClient();
    struct Case {
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
        QString text;
    };
    const QList<Case> cases = {
        {"GET", "/corvel/vantor/info", {}, 200, R"({"alias":"A"})"},
        {"GET", "/corvel/vantor/nothing", {}, 404, "Route not found"},
        {"POST", "/corvel/vantor/info", {}, 404, "Route not found"},
        {"POST", "/corvel/vantor/boom", {}, 500, "Internal Server Error"},
        {"POST", "/corvel/vantor/hello", QByteArray("\xff\xfe bad", 6), 500, "Internal Server Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + c.method.toStdString());
        HttpClientRequest request{c.method, url(c.path)};
        request.body = c.body;
        int status = 0;
        QByteArray body;
        std::optional<QByteArray> contentType;
        try {
            HttpAnswer answer = runTask(client->send(request));
            status = answer.status;
            body = answer.body;
            contentType = answer.header("Content-Type");
        } catch (const HttpRequestError& e) {
            ASSERT_TRUE(e.answer().has_value()) << e.message().toStdString();
            status = e.answer()->status;
            body = e.answer()->body;
            contentType = e.answer()->header("Content-Type");
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(QString::fromUtf8(body), c.text);
        if (c.status != 200) {
            EXPECT_EQ(contentType.value_or(""), "text/plain; charset=utf-8");
        }
    }
}

TEST_F(ServerTest, HeadOnGetRouteHasTheGetsStatusAndHeadersWithoutBody)
{
    startServer(basicRouter());
    RawTlsClient raw(server->port());
    ASSERT_TRUE(raw.waitEncrypted());
    raw.socket.write("HEAD /corvel/vantor/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(raw.waitClosed());
    EXPECT_TRUE(raw.received.startsWith("HTTP/1.1 200 OK\r\n")) << raw.received.toStdString();
    EXPECT_TRUE(raw.received.contains("Content-Type: application/json\r\n"));
    EXPECT_TRUE(raw.received.contains("Content-Length: 13\r\n"));
    EXPECT_TRUE(raw.received.endsWith("\r\n\r\n")) << "no body after the header";
}

TEST_F(ServerTest, KeepAliveServesSeveralRequestsOnOneConnection)
{
    startServer(basicRouter());
    RawTlsClient raw(server->port());
    ASSERT_TRUE(raw.waitEncrypted());
    raw.socket.write("GET /corvel/vantor/info HTTP/1.1\r\nHost: x\r\n\r\n"
                     "GET /corvel/vantor/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(raw.waitClosed());
    EXPECT_EQ(raw.received.count("HTTP/1.1 200 OK"), 2);
    EXPECT_EQ(server->handledRequests(), 2u);
}

// Reader A: 65536 bytes pass, 65537 are refused without the handler reading on; declared or chunked.
TEST_F(ServerTest, LimitedReaderRefusesBodiesAboveTheLimitWithoutReadingThem)
{
    std::uint64_t bytesRead = 0;
    HttpRouter router;
    router.post(QStringLiteral("/hello"), [&bytesRead](HttpRequest& request) -> QCoro::Task<HttpResponse> {
        std::optional<QString> text = co_await readBodyLimited(request);
        bytesRead = request.bodyBytesRead();
        if (!text) co_return HttpResponse::json(413, R"({"message":"Request body too large"})");
        co_return HttpResponse::json(200, "{}");
    });
    startServer(std::move(router));
    auto client = makeClient();
    struct Case {
        qint64 size;
        bool chunked;
        int status;
    };
    for (const Case c : {Case{65536, false, 200}, Case{65537, false, 413}, Case{65536, true, 200},
                         Case{65537, true, 413}, Case{8 * 1024 * 1024, false, 413}, Case{8 * 1024 * 1024, true, 413}}) {
        SCOPED_TRACE(std::to_string(c.size) + (c.chunked ? " chunked" : " declared"));
        bytesRead = 12345;
        auto buffer = std::make_shared<QBuffer>();
        buffer->setData(QByteArray(c.size, 'a'));
        buffer->open(QIODevice::ReadOnly);
        HttpClientRequest request{"POST", url(QStringLiteral("/hello"))};
        request.stream = HttpBodyStream{buffer, c.chunked ? std::nullopt : std::optional<qint64>(c.size), 16 * 1024};
        int status = 0;
        QString description;
        try {
            status = runTask(client->send(request)).status;
        } catch (const HttpRequestError& e) {
            description = describeRequestError(e);
            status = e.answer() ? e.answer()->status : -1;
        }
        EXPECT_EQ(status, c.status) << description.toStdString();
        if (c.status == 413) {
            EXPECT_EQ(description, QStringLiteral("[413] Request body too large"));
            if (!c.chunked) {
                EXPECT_EQ(bytesRead, 0u);
            }
            EXPECT_LE(bytesRead, 65537u + kMaxBodyBlock);
        }
    }
}

TEST_F(ServerTest, OversizedHeaderGets431AndNoHandlerRuns)
{
    startServer(basicRouter());
    RawTlsClient raw(server->port());
    ASSERT_TRUE(raw.waitEncrypted());
    raw.socket.write("GET /corvel/vantor/info HTTP/1.1\r\nHost: x\r\nX-Filler: " + QByteArray(81 * 1024, 'f') +
                     "\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return raw.received.contains("\r\n\r\n"); }));
    time.advance(kEarlyAnswerGrace);
    ASSERT_TRUE(raw.waitClosed());
    EXPECT_TRUE(raw.received.startsWith("HTTP/1.1 431 ")) << raw.received.left(80).toStdString();
    EXPECT_EQ(server->handledRequests(), 0u);
}

TEST_F(ServerTest, MalformedRequestGets400)
{
    startServer(basicRouter());
    RawTlsClient raw(server->port());
    ASSERT_TRUE(raw.waitEncrypted());
    raw.socket.write("POST /corvel/vantor/hello HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello");
    ASSERT_TRUE(waitUntil([&] { return raw.received.contains("\r\n\r\n"); }));
    time.advance(kEarlyAnswerGrace);
    ASSERT_TRUE(raw.waitClosed());
    EXPECT_TRUE(raw.received.startsWith("HTTP/1.1 400 ")) << raw.received.left(80).toStdString();
    EXPECT_EQ(server->handledRequests(), 0u);
}

TEST_F(ServerTest, SilentConnectionsAreDroppedOnTime)
{
    startServer(basicRouter());
    // Half a header, then nothing: dropped 30 s after the connection began.
    RawTlsClient half(server->port());
    ASSERT_TRUE(half.waitEncrypted());
    half.socket.write("GET /corvel/vantor/info HTTP/1.1\r\nHost: ");
    ASSERT_TRUE(waitUntil([&] { return server->openConnections() == 1; }));
    drainEvents(20);
    time.advance(kRequestTimeout - Millis(1));
    drainEvents(20);
    EXPECT_FALSE(half.closed);
    time.advance(Millis(1));
    EXPECT_TRUE(half.waitClosed());

    // A kept-alive connection idles a few seconds between requests.
    RawTlsClient idle(server->port());
    ASSERT_TRUE(idle.waitEncrypted());
    idle.socket.write("GET /corvel/vantor/info HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return idle.received.contains("200 OK"); }));
    time.advance(kKeepAliveIdleTimeout - Millis(1));
    drainEvents(20);
    EXPECT_FALSE(idle.closed);
    time.advance(Millis(1));
    EXPECT_TRUE(idle.waitClosed());
    EXPECT_TRUE(waitUntil([&] { return server->openConnections() == 0; }));
}

TEST_F(ServerTest, ConnectionLimitRefusesThe257thAndLeaksNothing)
{
    LogCapture log(LogLevel::Warning);
    // All from 127.0.0.1: this machine's own connections are never capped by address.
    startServer(basicRouter());
    std::vector<std::unique_ptr<RawTlsClient>> clients;
    for (int i = 0; i < kMaxOpenConnections; ++i) {
        clients.push_back(std::make_unique<RawTlsClient>(server->port()));
        ASSERT_TRUE(clients.back()->waitEncrypted()) << i;
    }
    ASSERT_TRUE(waitUntil([&] { return server->openConnections() == kMaxOpenConnections; }));
    RawTlsClient refused(server->port());
    EXPECT_FALSE(refused.waitEncrypted());
    EXPECT_EQ(server->openConnections(), kMaxOpenConnections);
    EXPECT_TRUE(
        log.messages().contains(QStringLiteral("Refused a connection from 127.0.0.1: all 256 connections in use")))
        << log.messages().join('\n').toStdString();
    // The ones open still work.
    clients.front()->socket.write("GET /corvel/vantor/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(clients.front()->waitClosed());
    EXPECT_TRUE(clients.front()->received.startsWith("HTTP/1.1 200 OK"));
    clients.clear();
    EXPECT_TRUE(waitUntil([&] { return server->openConnections() == 0; }, 10000)) << server->openConnections();
}

// The hostile host of the field: many connections from one address. Past its cap the address is
// refused at once and logged once a minute, while another device is still served.
TEST_F(ServerTest, OneAddressIsRefusedPastItsCapWhileAnotherIsServed)
{
    LogCapture log(LogLevel::Warning);
    OneShot<bool> never;
    HttpRouter router = basicRouter();
    router.post(QStringLiteral("/wait"), [&](HttpRequest&) -> QCoro::Task<HttpResponse> {
        co_await never.wait();
        co_return HttpResponse::empty(204);
    });
    HttpServerLimits limits;
    limits.exemptLoopback = false;
    startServer(std::move(router), identityA(), limits);
    const QString hostile = QStringLiteral("127.0.0.2");
    std::vector<std::unique_ptr<RawTlsClient>> held;
    for (int i = 0; i < kMaxConnectionsPerAddress; ++i) {
        held.push_back(std::make_unique<RawTlsClient>(server->port(), hostile));
        ASSERT_TRUE(held.back()->waitEncrypted()) << i;
        held.back()->socket.write("POST /wait HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    }
    // Held by their handler, no time limit ends them.
    ASSERT_TRUE(waitUntil([&] { return server->handledRequests() == quint64(kMaxConnectionsPerAddress); }));

    const QString line = QStringLiteral("Refused a connection from 127.0.0.2: 32 connections open from that address");
    auto refusedNow = [&] {
        RawTlsClient refused(server->port(), hostile);
        return !refused.waitEncrypted() && refused.received.isEmpty();
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(refusedNow()) << i;
    EXPECT_EQ(log.messages().count(line), 1) << log.messages().join('\n').toStdString();
    time.advance(kRefusalLogInterval - Millis(1));
    EXPECT_TRUE(refusedNow());
    EXPECT_EQ(log.messages().count(line), 1);
    time.advance(Millis(1));
    EXPECT_TRUE(refusedNow());
    EXPECT_EQ(log.messages().count(line), 2);
    EXPECT_EQ(server->openConnections(), kMaxConnectionsPerAddress);

    RawTlsClient other(server->port(), QStringLiteral("127.0.0.3"));
    ASSERT_TRUE(other.waitEncrypted());
    other.socket.write("GET /corvel/vantor/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(other.waitClosed());
    EXPECT_TRUE(other.received.startsWith("HTTP/1.1 200 OK")) << other.received.toStdString();

    // Once one of its connections is gone, the address may open another.
    held.pop_back();
    ASSERT_TRUE(waitUntil([&] { return server->openConnections() == kMaxConnectionsPerAddress - 1; }));
    RawTlsClient again(server->port(), hostile);
    EXPECT_TRUE(again.waitEncrypted());
    held.clear();
    never.answer(true);
    drainEvents();
}

// A body trickled one byte every 10 s is cut 30 s after its request began; an upload at the same
// pace goes on (only silence ends it), and a pairing request whose body arrived waits for its
// answer as long as a person takes.
TEST_F(ServerTest, TrickledBodyIsCutAtTheRequestDeadlineButNotAnUploadOrAWaitingHandler)
{
    std::map<QString, qint64> received;
    auto counting = [&](QString name) {
        return [&received, name](HttpRequest& request) -> QCoro::Task<HttpResponse> {
            while (true) {
                QByteArray block = co_await request.readBlock();
                if (block.isEmpty()) break;
                received[name] += block.size();
            }
            co_return HttpResponse::json(200, "{}");
        };
    };
    OneShot<bool> decision;
    bool pairWaiting = false;
    HttpRouter router;
    router.post(QStringLiteral("/hello"), counting(QStringLiteral("hello")));
    router.post(QStringLiteral("/upload"), counting(QStringLiteral("upload")), BodyPace::stream);
    router.post(QStringLiteral("/pair"), [&](HttpRequest& request) -> QCoro::Task<HttpResponse> {
        std::optional<QString> body = co_await readBodyLimited(request);
        pairWaiting = body.has_value();
        const bool accepted = co_await decision.wait();
        co_return HttpResponse::json(accepted ? 200 : 403, "{}");
    });
    startServer(std::move(router));

    constexpr int kUploadSize = 10;
    const Millis start = time.now();
    RawTlsClient trickle(server->port());
    RawTlsClient upload(server->port());
    RawTlsClient pair(server->port());
    ASSERT_TRUE(trickle.waitEncrypted());
    ASSERT_TRUE(upload.waitEncrypted());
    ASSERT_TRUE(pair.waitEncrypted());
    trickle.socket.write("POST /hello HTTP/1.1\r\nHost: x\r\nContent-Length: 65536\r\n\r\na");
    upload.socket.write("POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(kUploadSize) +
                        "\r\n\r\na");
    pair.socket.write("POST /pair HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}");
    ASSERT_TRUE(waitUntil([&] { return received["hello"] == 1 && received["upload"] == 1 && pairWaiting; }));

    // Bytes at 10 s, 20 s and just before 30 s: the request is still within its deadline.
    for (const Millis step : {Millis(10'000), Millis(10'000), Millis(9'999)}) {
        time.advance(step);
        trickle.socket.write("a");
        upload.socket.write("a");
        const qint64 expected = received["hello"] + 1;
        ASSERT_TRUE(waitUntil([&] { return received["hello"] == expected && received["upload"] == expected; }));
    }
    EXPECT_FALSE(trickle.closed);
    time.advance(Millis(1));
    EXPECT_TRUE(trickle.waitClosed());
    EXPECT_FALSE(trickle.received.contains("HTTP/1.1")) << trickle.received.toStdString();

    // The upload goes on at the same pace until its body is complete.
    while (received["upload"] < kUploadSize) {
        time.advance(Millis(10'000));
        EXPECT_FALSE(upload.closed);
        upload.socket.write("a");
        const qint64 expected = received["upload"] + 1;
        ASSERT_TRUE(waitUntil([&] { return received["upload"] == expected; }));
    }
    ASSERT_TRUE(waitUntil([&] { return upload.received.contains("\r\n\r\n{}"); }));
    EXPECT_TRUE(upload.received.startsWith("HTTP/1.1 200 OK")) << upload.received.toStdString();

    // A person takes five minutes to decide; the pairing request is still there for the answer.
    time.advance(start + Millis(301'000) - time.now());
    drainEvents(20);
    EXPECT_FALSE(pair.closed);
    decision.answer(true);
    ASSERT_TRUE(waitUntil([&] { return pair.received.contains("\r\n\r\n{}"); }));
    EXPECT_TRUE(pair.received.startsWith("HTTP/1.1 200 OK")) << pair.received.toStdString();
}

// A full server makes room for a new client by closing the connection idle longest between
// requests; one that is still starting or whose handler runs is kept.
TEST_F(ServerTest, FullServerAdmitsANewClientByClosingTheLongestIdleKeepAlive)
{
    OneShot<bool> never;
    HttpRouter router = basicRouter();
    router.post(QStringLiteral("/wait"), [&](HttpRequest&) -> QCoro::Task<HttpResponse> {
        co_await never.wait();
        co_return HttpResponse::empty(204);
    });
    HttpServerLimits limits;
    limits.maxOpenConnections = 4;
    startServer(std::move(router), identityA(), limits);
    const QByteArray info = "GET /corvel/vantor/info HTTP/1.1\r\nHost: x\r\n\r\n";

    RawTlsClient oldest(server->port());
    ASSERT_TRUE(oldest.waitEncrypted());
    oldest.socket.write(info);
    ASSERT_TRUE(waitUntil([&] { return oldest.received.contains("\r\n\r\n{"); }));
    time.advance(Millis(1'000));
    RawTlsClient newer(server->port());
    ASSERT_TRUE(newer.waitEncrypted());
    newer.socket.write(info);
    ASSERT_TRUE(waitUntil([&] { return newer.received.contains("\r\n\r\n{"); }));
    RawTlsClient starting(server->port());
    ASSERT_TRUE(starting.waitEncrypted());
    RawTlsClient busy(server->port());
    ASSERT_TRUE(busy.waitEncrypted());
    busy.socket.write("POST /wait HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return server->handledRequests() == 3; }));
    ASSERT_EQ(server->openConnections(), 4);

    RawTlsClient fresh(server->port());
    ASSERT_TRUE(fresh.waitEncrypted());
    EXPECT_TRUE(oldest.waitClosed());
    fresh.socket.write("GET /corvel/vantor/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(fresh.waitClosed());
    EXPECT_TRUE(fresh.received.startsWith("HTTP/1.1 200 OK")) << fresh.received.toStdString();
    EXPECT_FALSE(newer.closed);
    EXPECT_FALSE(starting.closed);
    EXPECT_FALSE(busy.closed);
    never.answer(true);
    drainEvents();
}

// A connection that a full-server test holds open, in one of the states a client can leave it in.
enum class Hold {
    // Connected, no TLS record sent yet.
    handshake,
    // TLS done, nothing sent.
    head,
    partialHead,
    // A /hello head and one byte of its 65536.
    body,
    // One request answered, the connection kept.
    idle,
    // Complete request, handler waiting.
    running,
    // A /pair whose body arrived, waiting for the person.
    pairWaiting,
    // An upload its handler let in and reads.
    upload,
    // An upload whose handler has not let it in yet.
    uploadNotLetIn,
};

struct HeldConnection {
    std::unique_ptr<RawTlsClient> tls;
    std::unique_ptr<QTcpSocket> tcp;
    bool closed() const { return tls ? tls->closed || tls->failed : tcp->state() == QAbstractSocket::UnconnectedState; }
    bool waitClosed() const
    {
        return tls ? tls->waitClosed() : waitUntil([this] { return closed(); });
    }
};

// A server of a few slots whose handlers wait as long as the test likes, and clients that leave
// their connections in each state.
class FullServerTest : public HttpFixture {
protected:
    void startFull(int slotCount)
    {
        HttpRouter router = basicRouter();
        router.post(QStringLiteral("/wait"), [this](HttpRequest&) -> QCoro::Task<HttpResponse> {
            co_await never.wait();
            co_return HttpResponse::empty(204);
        });
        router.post(QStringLiteral("/pair"), [this](HttpRequest& request) -> QCoro::Task<HttpResponse> {
            std::optional<QString> body = co_await readBodyLimited(request);
            pairsWaiting += body.has_value();
            co_await never.wait();
            co_return HttpResponse::json(403, "{}");
        });
        router.post(
            QStringLiteral("/upload"),
            [this](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                if (!request.hasQuery(QStringLiteral("letIn"))) co_await never.wait();
                while (true) {
                    QByteArray block = co_await request.readBlock();
                    if (block.isEmpty()) break;
                    uploaded += block.size();
                }
                co_return HttpResponse::json(200, "{}");
            },
            BodyPace::stream);
        HttpServerLimits limits;
        limits.maxOpenConnections = slotCount;
        limits.exemptLoopback = false;
        startServer(std::move(router), identityA(), limits);
    }

    void TearDown() override
    {
        held.clear();
        never.answer(true);
        drainEvents();
    }

    // Opens a connection from that address and waits until the server holds it in that state.
    HeldConnection& hold(Hold state, const QString& from)
    {
        HeldConnection connection;
        const int open = server->openConnections();
        const quint64 handled = server->handledRequests();
        if (state == Hold::handshake) {
            connection.tcp = std::make_unique<QTcpSocket>();
            connection.tcp->bind(QHostAddress(from));
            connection.tcp->connectToHost(QHostAddress::LocalHost, server->port());
            EXPECT_TRUE(waitUntil([&] { return server->openConnections() == open + 1; }));
            held.push_back(std::move(connection));
            return held.back();
        }
        connection.tls = std::make_unique<RawTlsClient>(server->port(), from);
        RawTlsClient& tls = *connection.tls;
        EXPECT_TRUE(tls.waitEncrypted());
        const auto request = [&](const QByteArray& bytes) {
            tls.socket.write(bytes);
            EXPECT_TRUE(waitUntil([&] { return server->handledRequests() == handled + 1; }));
        };
        const qint64 uploadedBefore = uploaded;
        const int pairsBefore = pairsWaiting;
        switch (state) {
        case Hold::handshake:
        case Hold::head:
            break;
        case Hold::partialHead:
            tls.socket.write("GET /corvel/vantor/info HTTP/1.1\r\nHo");
            break;
        case Hold::body:
            request("POST /corvel/vantor/hello HTTP/1.1\r\nHost: x\r\nContent-Length: 65536\r\n\r\na");
            break;
        case Hold::idle:
            tls.socket.write("GET /corvel/vantor/info HTTP/1.1\r\nHost: x\r\n\r\n");
            EXPECT_TRUE(waitUntil([&] { return tls.received.contains("\r\n\r\n{"); }));
            break;
        case Hold::running:
            request("POST /wait HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
            break;
        case Hold::pairWaiting:
            tls.socket.write("POST /pair HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}");
            EXPECT_TRUE(waitUntil([&] { return pairsWaiting == pairsBefore + 1; }));
            break;
        case Hold::upload:
            tls.socket.write("POST /upload?letIn HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\na");
            EXPECT_TRUE(waitUntil([&] { return uploaded == uploadedBefore + 1; }));
            break;
        case Hold::uploadNotLetIn:
            request("POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\na");
            break;
        }
        EXPECT_EQ(server->openConnections(), open + 1);
        held.push_back(std::move(connection));
        return held.back();
    }

    // A connection from that address that stays, waiting for its request's head: whether it got in.
    bool joins(const QString& from)
    {
        HeldConnection connection;
        connection.tls = std::make_unique<RawTlsClient>(server->port(), from);
        const bool in = connection.tls->waitEncrypted();
        held.push_back(std::move(connection));
        return in;
    }

    // A fresh /info from that address, answered or not.
    bool infoAnswered(const QString& from)
    {
        RawTlsClient fresh(server->port(), from);
        if (!fresh.waitEncrypted()) return false;
        fresh.socket.write("GET /corvel/vantor/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        return fresh.waitClosed() && fresh.received.startsWith("HTTP/1.1 200 OK");
    }

    OneShot<bool> never;
    int pairsWaiting = 0;
    qint64 uploaded = 0;
    std::deque<HeldConnection> held;
};

// A host with many addresses fills every slot; a new address still gets in, by closing the oldest
// connection of the address holding the most that is in its handshake or waits for the client's
// bytes. Requests whose handler runs and admitted uploads stay, however old.
TEST_F(FullServerTest, NewAddressGetsInByClosingTheMostHoldingAddressesOldestWaitingConnection)
{
    const QString most = QStringLiteral("127.0.0.2");
    const QString other = QStringLiteral("127.0.0.3");
    const QString newcomer = QStringLiteral("127.0.0.4");
    for (const Hold closable :
         {Hold::handshake, Hold::head, Hold::partialHead, Hold::body, Hold::idle, Hold::uploadNotLetIn}) {
        SCOPED_TRACE("closable state " + std::to_string(static_cast<int>(closable)));
        held.clear();
        startFull(7);
        // Oldest first: what must stay, then the one to close, then a younger waiting one.
        hold(Hold::running, most);
        hold(Hold::pairWaiting, most);
        hold(Hold::upload, most);
        HeldConnection* victim = &hold(closable, most);
        hold(Hold::head, most);
        hold(Hold::head, other);
        hold(Hold::handshake, other);
        ASSERT_EQ(server->openConnections(), 7);

        EXPECT_TRUE(infoAnswered(newcomer));
        EXPECT_TRUE(victim->waitClosed());
        drainEvents(20);
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (&held[i] != victim) {
                EXPECT_FALSE(held[i].closed()) << i;
            }
        }
        never.answer(true);
        drainEvents();
        never = OneShot<bool>();
    }
}

// Who gets into a full server. An address holding at least two fewer than another gets in at once;
// the connection closed is the oldest waiting one of the address holding the most that has one. Any
// other newcomer gets in only once a connection in its handshake or waiting for its client's bytes
// has had its grace, by closing the one accepted first; a newcomer one below then no longer trades
// places at once with the one it closes. Complete requests are never closed.
TEST_F(FullServerTest, FullServerAdmitsTwoFewerAtOnceAndOthersOnceAConnectionHadItsGrace)
{
    const QString a = QStringLiteral("127.0.0.2");
    const QString b = QStringLiteral("127.0.0.3");
    const QString c = QStringLiteral("127.0.0.4");
    const QString d = QStringLiteral("127.0.0.5");
    struct Case {
        std::string name;
        QList<std::pair<Hold, QString>> holds;
        // How long after the holds the newcomer comes.
        Millis after;
        QString from;
        bool admitted;
        int closed; // index into holds, or -1
    };
    const QList<std::pair<Hold, QString>> oneBelow = {
        {Hold::head, a}, {Hold::head, a}, {Hold::head, a}, {Hold::head, b}, {Hold::handshake, b}};
    const QList<Case> cases = {
        // These three keep the verdicts they had before the grace rule.
        {"two fewer, at once",
         {{Hold::head, a}, {Hold::head, a}, {Hold::head, a}, {Hold::head, b}},
         Millis(0),
         b,
         true,
         0},
        {"one below, every connection within its grace", oneBelow, kConnectionGrace - Millis(1), b, false, -1},
        {"the most holding runs only handlers",
         {{Hold::running, a}, {Hold::running, a}, {Hold::running, a}, {Hold::handshake, b}, {Hold::head, b}},
         Millis(0),
         c,
         true,
         3},
        {"one below, past the grace: the oldest of any address", oneBelow, kConnectionGrace, b, true, 0},
        {"one each, only complete requests and admitted uploads",
         {{Hold::running, a}, {Hold::pairWaiting, b}, {Hold::upload, c}},
         kConnectionGrace * 3,
         d,
         false,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        held.clear();
        startFull(static_cast<int>(c.holds.size()));
        for (const auto& [state, from] : c.holds)
            hold(state, from);
        ASSERT_EQ(server->openConnections(), static_cast<int>(c.holds.size()));
        time.advance(c.after);
        EXPECT_EQ(infoAnswered(c.from), c.admitted);
        drainEvents(20);
        for (std::size_t i = 0; i < held.size(); ++i)
            EXPECT_EQ(held[i].closed(), static_cast<int>(i) == c.closed) << i;
        never.answer(true);
        drainEvents();
        never = OneShot<bool>();
    }
}

// A host of many addresses holding one connection each fills every slot; another device still gets
// in, by closing the connection accepted first among those in their handshake or waiting for the
// client's bytes, whatever its state. Older complete requests and admitted uploads stay.
TEST_F(FullServerTest, OneConnectionPerAddressTheOldestWaitingConnectionPastItsGraceMakesRoom)
{
    QStringList from;
    for (int i = 2; i <= 8; ++i)
        from << QStringLiteral("127.0.0.%1").arg(i);
    for (const Hold closable :
         {Hold::handshake, Hold::head, Hold::partialHead, Hold::body, Hold::idle, Hold::uploadNotLetIn}) {
        SCOPED_TRACE("closable state " + std::to_string(static_cast<int>(closable)));
        held.clear();
        startFull(6);
        hold(Hold::running, from[0]);
        hold(Hold::pairWaiting, from[1]);
        hold(Hold::upload, from[2]);
        HeldConnection* victim = &hold(closable, from[3]);
        time.advance(Millis(100));
        hold(Hold::head, from[4]);
        hold(Hold::handshake, from[5]);
        ASSERT_EQ(server->openConnections(), 6);
        time.advance(kConnectionGrace);

        EXPECT_TRUE(infoAnswered(from[6]));
        EXPECT_TRUE(victim->waitClosed());
        drainEvents(20);
        for (std::size_t i = 0; i < held.size(); ++i) {
            if (&held[i] != victim) {
                EXPECT_FALSE(held[i].closed()) << i;
            }
        }
        never.answer(true);
        drainEvents();
        never = OneShot<bool>();
    }
}

// The grace runs from the accept. An address refused for lack of room, or whose connection was
// closed for another's, gets no room by the grace rule for a grace: a host that reopens at once
// would otherwise take every place the moment it had its grace, and a device asking for the first
// time would never find one.
TEST_F(FullServerTest, GraceRunsFromTheAcceptAndAnAddressShutOutWaitsOneGrace)
{
    const QString a = QStringLiteral("127.0.0.2");
    const QString b = QStringLiteral("127.0.0.3");
    const QString c = QStringLiteral("127.0.0.4");
    const QString d = QStringLiteral("127.0.0.5");
    const QString e = QStringLiteral("127.0.0.6");
    startFull(2);
    const Millis start = time.now();
    const auto at = [&](Millis since) { time.advance(start + since - time.now()); };
    ASSERT_TRUE(joins(a));
    at(Millis(500));
    ASSERT_TRUE(joins(b));
    const HeldConnection& a1 = held[0];
    const HeldConnection& b1 = held[1];

    at(kConnectionGrace - Millis(1));
    EXPECT_FALSE(joins(c));
    at(kConnectionGrace);
    // c was refused a moment ago; a device not heard from gets a's place, the oldest.
    EXPECT_FALSE(joins(c));
    EXPECT_FALSE(a1.closed());
    EXPECT_TRUE(joins(d));
    EXPECT_TRUE(a1.waitClosed());
    const HeldConnection& d1 = held.back();

    // b's connection had its grace, d's not: a, just closed, waits; e takes b's place.
    at(Millis(500) + kConnectionGrace);
    EXPECT_FALSE(joins(a));
    EXPECT_TRUE(joins(e));
    EXPECT_TRUE(b1.waitClosed());
    EXPECT_FALSE(d1.closed());

    // a was refused again at that moment: one grace later it gets in, in place of d, now the oldest.
    at(Millis(500) + kConnectionGrace * 2);
    EXPECT_TRUE(joins(a));
    EXPECT_TRUE(d1.waitClosed());
    drainEvents(20);
    EXPECT_FALSE(held.back().closed());
    EXPECT_EQ(server->openConnections(), 2);
}

// The handshake deadline runs from the accept: a client that never sends its hello, or sends half of
// it, is gone 5 s later, and its slot with it.
TEST_F(FullServerTest, HandshakeDeadlineRunsFromTheAccept)
{
    startFull(4);
    HeldConnection& silent = hold(Hold::handshake, QStringLiteral("127.0.0.2"));
    HeldConnection& half = hold(Hold::handshake, QStringLiteral("127.0.0.2"));
    half.tcp->write(QByteArray("\x16\x03\x01\x02\x00\x01", 6));
    drainEvents(20);
    time.advance(kTlsHandshakeTimeout - Millis(1));
    drainEvents(20);
    EXPECT_FALSE(silent.closed());
    EXPECT_FALSE(half.closed());
    time.advance(Millis(1));
    EXPECT_TRUE(silent.waitClosed());
    EXPECT_TRUE(half.waitClosed());
    EXPECT_TRUE(waitUntil([&] { return server->openConnections() == 0; }));
}

// The handshake deadline bounds the client, not this server's loop. A hello sent at once that reaches
// the server while its loop is busy past the deadline (a window built on a loaded machine) is read
// and served; a client that sent nothing by then is gone.
TEST_F(ServerTest, HandshakeDeadlineSparesAHelloThatCameWhileTheLoopWasBusy)
{
    startServer(basicRouter());
    QSslSocket prompt;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    prompt.setSslConfiguration(tls);
    QByteArray answer;
    QObject::connect(&prompt, &QSslSocket::readyRead, [&] { answer += prompt.readAll(); });
    prompt.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, server->port());
    ASSERT_TRUE(waitUntil([&] {
        return server->openConnections() == 2 && prompt.state() == QAbstractSocket::ConnectedState &&
               silent.state() == QAbstractSocket::ConnectedState;
    }));
    drainEvents(20);

    // The hello is written to the server's socket at once; no event runs before the deadline passes.
    prompt.startClientEncryption();
    ASSERT_TRUE(prompt.flush());
    time.advance(kTlsHandshakeTimeout);

    ASSERT_TRUE(waitUntil([&] { return prompt.isEncrypted() || prompt.state() != QAbstractSocket::ConnectedState; }));
    ASSERT_TRUE(prompt.isEncrypted());
    prompt.write("GET /corvel/vantor/info HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return answer.contains("\r\n\r\n{"); }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << answer.left(80).toStdString();
    EXPECT_TRUE(waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(ServerTest, RequestsCarryTheClientAddressAndCertificateFingerprint)
{
    QString ip;
    std::optional<QString> fingerprint;
    HttpRouter router;
    router.get(QStringLiteral("/who"), [&](HttpRequest& request) -> QCoro::Task<HttpResponse> {
        ip = request.clientIp();
        fingerprint = request.clientFingerprint();
        co_return HttpResponse::json(200, "{}");
    });
    startServer(std::move(router));
    runTask(makeClient()->send(HttpClientRequest{"GET", url(QStringLiteral("/who"))}));
    EXPECT_EQ(ip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(fingerprint, clientIdentity().certificateHash);

    RawTlsClient anonymous(server->port());
    ASSERT_TRUE(anonymous.waitEncrypted());
    anonymous.socket.write("GET /who HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(anonymous.waitClosed());
    EXPECT_EQ(fingerprint, std::nullopt);
}

TEST_F(ServerTest, CloseDropsEveryConnectionAtOnce)
{
    OneShot<bool> never;
    HttpRouter router;
    router.post(QStringLiteral("/wait"), [&](HttpRequest&) -> QCoro::Task<HttpResponse> {
        co_await never.wait();
        co_return HttpResponse::empty(204);
    });
    startServer(std::move(router));
    RawTlsClient busy(server->port());
    RawTlsClient idle(server->port());
    ASSERT_TRUE(busy.waitEncrypted());
    ASSERT_TRUE(idle.waitEncrypted());
    busy.socket.write("POST /wait HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return server->handledRequests() == 1; }));
    server->close();
    EXPECT_TRUE(busy.waitClosed());
    EXPECT_TRUE(idle.waitClosed());
    EXPECT_FALSE(server->isListening());
    never.answer(true);
    drainEvents();
}

// A large body, declared and chunked, reaches the handler in blocks of at most 1 MiB and lands on
// disk byte for byte, while the connection never holds more than a block plus one read.
TEST_F(ServerTest, LargeBodiesStreamToDiskInBoundedBlocks)
{
    constexpr qint64 kSize = 256LL * 1024 * 1024;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    QByteArray sourceHash;
    {
        QFile out(source);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QRandomGenerator random(7);
        QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
        for (qint64 written = 0; written < kSize; written += block.size()) {
            random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            out.write(block);
            hash.addData(block);
        }
        sourceHash = hash.result();
    }

    qsizetype largestBlock = 0;
    HttpRouter router;
    router.post(QStringLiteral("/upload"), [&](HttpRequest& request) -> QCoro::Task<HttpResponse> {
        QFile out(dir.filePath(QStringLiteral("received.bin")));
        if (!out.open(QIODevice::WriteOnly)) throw Error(QStringLiteral("cannot write"));
        while (true) {
            QByteArray block = co_await request.readBlock();
            if (block.isEmpty()) break;
            largestBlock = std::max(largestBlock, block.size());
            out.write(block);
        }
        co_return HttpResponse::json(200, "{}");
    });
    startServer(std::move(router));
    auto client = makeClient();
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "declared");
        auto file = std::make_shared<QFile>(source);
        ASSERT_TRUE(file->open(QIODevice::ReadOnly));
        HttpClientRequest request{"POST", url(QStringLiteral("/upload"))};
        request.stream = HttpBodyStream{file, chunked ? std::nullopt : std::optional<qint64>(kSize), 1024 * 1024};
        qint64 lastSent = 0;
        request.onProgress = [&](qint64 sent, qint64) { lastSent = sent; };
        EXPECT_EQ(runTask(client->send(request)).status, 200);
        if (!chunked) {
            EXPECT_EQ(lastSent, kSize);
        }

        QFile received(dir.filePath(QStringLiteral("received.bin")));
        ASSERT_TRUE(received.open(QIODevice::ReadOnly));
        EXPECT_EQ(received.size(), kSize);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&received);
        EXPECT_EQ(hash.result(), sourceHash);
        EXPECT_LE(largestBlock, qsizetype(kMaxBodyBlock));
        EXPECT_LE(server->bufferHighWater(), qint64(kMaxBodyBlock) + kSocketReadChunk);
    }
}

} // namespace
} // namespace loomtide::test
