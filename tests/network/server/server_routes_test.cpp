/*
 * Sends requests to the server's routes and compares status, body, log lines and side effects.
 * Many cases are wrong in several ways at once, so the expected answer shows which check comes
 * first: rate limit, body, identity, version, visibility. The fixture's clock moves just when a
 * test advances it, so rate limits can be counted exactly, and requests within one test share the
 * same budgets. One test dispatches through a router directly, to set a remote address that a
 * local connection would not have.
 */
#include "server_fixture.h"

#include "core/model/api_route.h"
#include "core/util/application_id.h"
#include "fake_time_source.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;
using namespace std::chrono_literals;

namespace {

const QString kInfo = QStringLiteral("/corvel/vantor/info");
const QString kHello = QStringLiteral("/corvel/vantor/hello");
const QString kNotify = QStringLiteral("/corvel/vantor/notify");
const QString kShow = QStringLiteral("/corvel/vantor/show");

// The port is inserted as raw JSON, so a test can pass "null" or a number out of range. The
// arguments go in as fingerprint, port, version, matching %1 to %3, which is not the order of the
// parameters.
QByteArray registerBody(const QString& fingerprint, const QString& version, const QString& portJson)
{
    return QStringLiteral(
               R"({"alias":"Laptop","deviceModel":"Mac","deviceType":"mac","fingerprint":"%1","port":%2,"version":"%3"})")
        .arg(fingerprint, portJson, version)
        .toUtf8();
}

// Comparisons are made byte for byte, so key order and spacing matter here. It needs a started
// server, as port() is 0 before that.
QByteArray ownRegisterJson(const ServerFixture& f)
{
    return QStringLiteral(
               R"({"alias":"Desk","deviceModel":"Linux","deviceType":"linux","fingerprint":"%1","port":%2,"version":"L10"})")
        .arg(f.own.certificateHash)
        .arg(f.port())
        .toUtf8();
}

class ServerRoutesTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running against a server that did not
    // start.
    void SetUp() override { ASSERT_TRUE(f.start()); }
    Answer get(const QString& path) { return call(time, f.port(), "GET", path); }
    Answer post(const QString& path, const QByteArray& body = {}) { return call(time, f.port(), "POST", path, body); }

    // Declared before f, which keeps a reference to it, so the clock is built first and destroyed
    // last.
    FakeTimeSource time;
    ServerFixture f{identity(1), time};
};

} // namespace

TEST_F(ServerRoutesTest, InfoAnswersInCheckOrder)
{
    const QString own = f.own.certificateHash;
    // The readiness probe took one token of 127.0.0.1 already.
    for (int i = 0; i < 59; ++i)
        ASSERT_EQ(get(kInfo + "?deviceId=" + own).status, 412) << i;
    // The probe's token and the 59 requests above make 60, the whole budget. This request also
    // carries the server's own id, and 429 instead of 412 shows that the limit is checked before
    // the id.
    Answer limited = get(kInfo + "?deviceId=" + own);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.body, R"({"message":"Too many requests"})");
    EXPECT_EQ(limited.headers.contains({"content-type", "application/json"}) ||
                  findHeader(limited.headers, "content-type") == QByteArray("application/json"),
              true);

    // One second gives back enough for one request; the longer step after it refills the budget
    // for the rest of the test.
    time.advance(1s);
    EXPECT_EQ(get(kInfo).status, 200);
    time.advance(60s);

    f.nearby.setDiscoverable(false);
    // The device is hidden as well, which alone would give 404. The 412 shows that the check for
    // its own id comes before the check for visibility.
    Answer self = get(kInfo + "?deviceId=" + own);
    EXPECT_EQ(self.status, 412);
    EXPECT_EQ(self.body, R"({"message":"Self-discovered"})");
    // Exact comparison: another case is another device.
    Answer hidden = get(kInfo + "?deviceId=" + own.toUpper());
    EXPECT_EQ(hidden.status, 404);
    EXPECT_EQ(hidden.body, R"({"message":"Not available"})");

    f.nearby.setDiscoverable(true);
    Answer ok = get(kInfo + "?deviceId=someoneelse");
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, ownRegisterJson(f));
}

TEST_F(ServerRoutesTest, InfoHeadHasStatusWithoutBody)
{
    Answer head = call(time, f.port(), "HEAD", kInfo);
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    // HEAD passes through the same checks as GET; just the body is left out.
    EXPECT_EQ(call(time, f.port(), "HEAD", kInfo + "?deviceId=" + f.own.certificateHash).status, 412);
}

TEST_F(ServerRoutesTest, InfoAnnouncements)
{
    struct Case {
        QString query;
        QString line;
        std::optional<int> scheduledPort;
    };
    // The key alone and the key with an empty value both count as an announcement. A missing port
    // is replaced by the server's own. Text that is not a number is logged as "invalid", while
    // 70000 and 0 are logged as sent, but none of the three schedules a peer.
    const Case cases[] = {
        {"?announce&deviceId=abc&port=5000", "[TCP] Received /INFO from 127.0.0.1:5000", 5000},
        {"?announce=&deviceId=abc", QStringLiteral("[TCP] Received /INFO from 127.0.0.1:%1").arg(f.port()), f.port()},
        {"?announce&deviceId=abc&port=abc", "[TCP] Received /INFO from 127.0.0.1:invalid", std::nullopt},
        {"?announce&deviceId=abc&port=70000", "[TCP] Received /INFO from 127.0.0.1:70000", std::nullopt},
        {"?announce&deviceId=abc&port=0", "[TCP] Received /INFO from 127.0.0.1:0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        // Both lists grow with each request, so they are emptied for each case to keep the
        // comparisons exact.
        f.nearby.announced.clear();
        f.log.clear();
        EXPECT_EQ(get(kInfo + c.query).status, 200);
        drainEvents();
        EXPECT_EQ(f.logLines(), QStringList{c.line});
        if (c.scheduledPort) {
            ASSERT_EQ(f.nearby.announced.size(), 1u);
            // The address comes from the connection and not from the query; port and fingerprint
            // come from the query.
            EXPECT_EQ(f.nearby.announced[0],
                      (RecordingNearbyDevices::Announced{"127.0.0.1", *c.scheduledPort, QString("abc")}));
        } else {
            EXPECT_TRUE(f.nearby.announced.empty());
        }
    }
    // Without announce nothing is logged or scheduled.
    f.log.clear();
    EXPECT_EQ(get(kInfo + "?port=5000").status, 200);
    drainEvents();
    EXPECT_TRUE(f.logLines().isEmpty());
}

TEST_F(ServerRoutesTest, HelloAnswersInCheckOrder)
{
    const QString own = f.own.certificateHash;
    const QString peer = identity(2).certificateHash;
    struct Case {
        const char* name;
        QByteArray body;
        bool discoverable;
        int status;
        QByteArray answer;
    };
    // A case may break several rules, and the expected answer belongs to the first one checked.
    // The own fingerprint comes with version X1 on a hidden device and still gets 412. Versions L2
    // and L99 get past the version check, X10 and an empty one do not. The port is checked last,
    // with 65535 accepted and 0 and 65536 refused.
    const Case cases[] = {
        {"not json", "hello", true, 400, R"({"message":"Request body malformed"})"},
        {"not an object", "[1,2]", true, 400, R"({"message":"Request body malformed"})"},
        {"no fingerprint", R"({"alias":"x","version":"L10","port":5})", true, 400,
         R"({"message":"Request body malformed"})"},
        {"own fingerprint before version", registerBody(own, "X1", "5000"), false, 412,
         R"({"message":"Self-discovered"})"},
        {"other version", registerBody(peer, "X10", "5000"), true, 405, R"({"message":"Not allowed"})"},
        {"empty version", registerBody(peer, "", "5000"), true, 405, R"({"message":"Not allowed"})"},
        {"not discoverable", registerBody(peer, "L99", "5000"), false, 404, R"({"message":"Not available"})"},
        {"no port", registerBody(peer, "L10", "null"), true, 400, R"({"message":"Sender port is invalid"})"},
        {"port 0", registerBody(peer, "L10", "0"), true, 400, R"({"message":"Sender port is invalid"})"},
        {"port 65536", registerBody(peer, "L10", "65536"), true, 400, R"({"message":"Sender port is invalid"})"},
        {"success", registerBody(peer, "L2", "65535"), true, 200, ownRegisterJson(f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, because all cases use the same server and would otherwise inherit the
        // value of the one before.
        f.nearby.setDiscoverable(c.discoverable);
        Answer answer = post(kHello, c.body);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.answer);
    }
    EXPECT_TRUE(f.logLines().contains("[TCP] Received /HELLO from Laptop, 127.0.0.1:65535"));
}

TEST_F(ServerRoutesTest, HelloBodyLimit)
{
    const QByteArray valid = registerBody(identity(2).certificateHash, "L10", "5000");
    // Blanks after a JSON value are allowed, so the padding changes the size and nothing else. At
    // exactly 65536 bytes the body is still accepted; one more byte is too many.
    const QByteArray exact = valid + QByteArray(65536 - valid.size(), ' ');
    ASSERT_EQ(exact.size(), 65536);
    EXPECT_EQ(post(kHello, exact).status, 200);

    // Declared length above the limit, and the same length sent chunked without a declaration.
    const QByteArray over = exact + ' ';
    Answer declared = post(kHello, over);
    EXPECT_EQ(declared.status, 413);
    EXPECT_EQ(declared.body, R"({"message":"Request body too large"})");
    // Without a declared length the server cannot refuse from the headers; it has to notice the
    // excess while reading the body.
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(over);
    buffer->open(QIODevice::ReadOnly);
    Answer chunked = call(time, f.port(), "POST", kHello, {}, std::nullopt, HttpBodyStream{buffer, std::nullopt, 4096});
    EXPECT_EQ(chunked.status, 413);

    // Text that is not UTF-8 escapes the reader: the framework's own answer.
    Answer broken = post(kHello, QByteArray("{\"alias\":\"\xff\xfe\"}"));
    // The status is 500 and not the 400 for malformed JSON, and the body is plain text instead of
    // a JSON message.
    EXPECT_EQ(broken.status, 500);
    EXPECT_EQ(broken.body, "Internal Server Error");
}

TEST_F(ServerRoutesTest, NotifyAnswersInCheckOrder)
{
    // A sender identifies itself with the id stored for it here, "issued1", and not with the
    // stored pairId. The pairId decides whether the device counts as paired: the second favorite
    // has none, so it is known but still refused.
    FavoriteDevice paired;
    paired.id = "issued1";
    paired.fingerprint = "fp1";
    paired.pairId = "theirs1";
    FavoriteDevice known;
    known.id = "issued2";
    known.fingerprint = "fp2";
    runTask(f.favorites.dispatch(UpsertFavoriteAction{paired}));
    runTask(f.favorites.dispatch(UpsertFavoriteAction{known}));
    f.nearby.setDiscoverable(false); // notify does not look at it

    struct Case {
        const char* name;
        QByteArray body;
        int status;
        QByteArray answer;
    };
    // The order matters for the log check below: the first two cases fail before anything is
    // logged, the other three are logged even when the sender is then refused.
    const Case cases[] = {
        {"too large", QByteArray(65537, ' '), 413, R"({"message":"Request body too large"})"},
        {"malformed", R"({"code":1})", 400, R"({"message":"Request body malformed"})"},
        {"unknown token", R"({"pairId":"nobody","code":3,"text":"hi"})", 401, R"({"message":"Unpaired devices"})"},
        {"known, not paired", R"({"pairId":"issued2","code":4})", 401, R"({"message":"Unpaired devices"})"},
        {"paired", R"({"pairId":"issued1","code":5,"text":null})", 200, R"({"message":"OK"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer answer = post(kNotify, c.body);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.answer);
    }
    EXPECT_EQ(f.logLines(),
              (QStringList{"[TCP] Received /NOTIFY:3 from 127.0.0.1", "[TCP] Received /NOTIFY:4 from 127.0.0.1",
                           "[TCP] Received /NOTIFY:5 from 127.0.0.1"}));

    // Every notify above took a token of the budget that copy and paste share: 20 in all.
    for (int i = 5; i < 20; ++i)
        ASSERT_EQ(post(kNotify, R"({"pairId":"nobody","code":1})").status, 401) << i;
    // A paired sender would get 200, so 429 shows that the limit is checked before the pairing.
    // The five cases above used five tokens, even those refused for their body, and the loop used
    // fifteen more.
    Answer limited = post(kNotify, R"({"pairId":"issued1","code":1})");
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.body, R"({"message":"Too many requests"})");
    // Asks the shared limiter directly, under the address the requests came from, to show that
    // copy and paste would be refused too.
    EXPECT_FALSE(f.server.controller().transferLimiter().tryAcquire("127.0.0.1"));
    // Three seconds bring back enough for one request.
    time.advance(3s);
    EXPECT_EQ(post(kNotify, R"({"pairId":"issued1","code":1})").status, 200);
}

TEST_F(ServerRoutesTest, ShowFromThisComputer)
{
    const QString token = QString::fromLatin1(kApplicationId);
    struct Case {
        QString query;
        int status;
    };
    // The token must match as a whole: a missing one is refused, and so is the right one with a
    // character added. The body is "{}" in all cases, so just the status tells them apart.
    const Case cases[] = {{"?token=" + token, 200}, {"?token=wrong", 403}, {"", 403}, {"?token=" + token + "x", 403}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        // Window calls from the previous case must not count for this one.
        f.ui.clearCalls();
        Answer answer = post(kShow + c.query);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, "{}");
        drainEvents();
        EXPECT_EQ(f.ui.callsNamed("showAndFocusWindow").size(), c.status == 200 ? 1u : 0u);
    }
}

TEST_F(ServerRoutesTest, ShowFromAnotherAddressIsRefused)
{
    HttpRouter router;
    // Registers the same routes on a separate router, so a request object with a chosen remote
    // address can be dispatched without a socket.
    f.server.controller().registerRoutes(router, "Desk", f.own.certificateHash, f.port());
    for (const QString& ip :
         {QStringLiteral("192.168.1.5"), QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.1")}) {
        SCOPED_TRACE(ip.toStdString());
        f.ui.clearCalls();
        HttpRequestHead head;
        head.method = "POST";
        // The token is correct for all three addresses, so a refusal can come from the address
        // alone.
        head.target = (kShow + "?token=" + kApplicationId).toUtf8();
        head.contentLength = 0;
        HttpRequest request(head, ip, std::nullopt, std::make_shared<MemoryBodySource>(QByteArray()));
        HttpResponse response = runTask(router.dispatch(request));
        const bool local = ip == "127.0.0.1";
        EXPECT_EQ(response.status, local ? 200 : 403);
        EXPECT_EQ(response.body, "{}");
        drainEvents();
        EXPECT_EQ(f.ui.callsNamed("showAndFocusWindow").size(), local ? 1u : 0u);
    }
}

TEST_F(ServerRoutesTest, OtherRoutesAndUnknownPaths)
{
    // Statuses other than 404 show that both routes are registered; an empty JSON object is not
    // enough for either to succeed.
    EXPECT_EQ(post(apiRoutePath(ApiRoute::upload), "{}").status, 400);
    EXPECT_EQ(post(apiRoutePath(ApiRoute::cancel), "{}").status, 403);
    Answer unknown = get("/corvel/vantor/nothing");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body, "Route not found");
    // A known path with the wrong method is answered like an unknown path, with 404 and not 405.
    EXPECT_EQ(get(kHello).status, 404);
    EXPECT_EQ(post(kInfo).status, 404);
}
