/*
 * Tests requestRunningInstanceShow, which asks a local port to show the running program and
 * returns whether that succeeded. The HTTP fixture supplies the server, its identity and the
 * clock, so the tests can vary certificate, status and silence independently.
 */
#include "app/single_instance.h"
#include "core/util/application_id.h"

#include "../network/http/http_test_fixture.h"

#include <QTcpServer>

namespace loomtide::test {
namespace {

using SingleInstanceTest = HttpFixture;

HttpRouter showRouter(int status, QStringList* tokens)
{
    HttpRouter router;
    router.post(QStringLiteral("/corvel/vantor/show"),
                [status, tokens](HttpRequest& request) -> QCoro::Task<HttpResponse> {
                    *tokens << request.queryValue(QStringLiteral("token")).value_or(QStringLiteral("<none>"));
                    co_return HttpResponse::json(status, "{}");
                });
    return router;
}

// The running instance presents this device's own certificate: only then does a 2xx end start-up.
TEST_F(SingleInstanceTest, OwnInstanceAnswering2xxIsShownOtherAnswersAreNot)
{
    struct Case {
        const char* name;
        const StoredSecurityContext* serverIdentity;
        int status;
        bool shown;
    } cases[] = {
        {"own instance, 200", &identityA(), 200, true},
        {"own instance, 403 (another application)", &identityA(), 403, false},
        {"foreign certificate answering 200", &identityB(), 200, false},
    };
    for (const auto& c : cases) {
        QStringList tokens;
        startServer(showRouter(c.status, &tokens), *c.serverIdentity);
        const bool shown = runTask(requestRunningInstanceShow(identityA(), server->port(), time));
        EXPECT_EQ(shown, c.shown) << c.name;
        if (c.serverIdentity == &identityA()) {
            // One token means one request, also when the answer is 403.
            EXPECT_EQ(tokens, QStringList{QString::fromLatin1(kApplicationId)}) << c.name;
        } else {
            EXPECT_TRUE(tokens.isEmpty()) << c.name << ": a foreign server must not even see the request";
        }
        // The route holds a pointer to this pass's token list, so the server has to go before the
        // list does.
        server.reset();
    }
}

TEST_F(SingleInstanceTest, NothingListeningGivesFalse)
{
    // Port 0 lets the system pick a free port; once the probe is closed, nothing listens on that
    // number.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    EXPECT_FALSE(runTask(requestRunningInstanceShow(identityA(), port, time)));
}

// A program that accepts and never answers cannot hold start-up beyond the overall bound.
TEST_F(SingleInstanceTest, SilentListenerIsGivenUpWithinTheBound)
{
    OneShot<bool> never;
    HttpRouter router;
    router.post(QStringLiteral("/corvel/vantor/show"), [&](HttpRequest&) -> QCoro::Task<HttpResponse> {
        co_await never.wait();
        co_return HttpResponse::empty(200);
    });
    startServer(std::move(router), identityA());
    auto pending = startPending(requestRunningInstanceShow(identityA(), server->port(), time));
    // Gives the request time to get under way; it must still be pending, because the fake clock
    // has not moved yet.
    drainEvents(50);
    ASSERT_FALSE(pending->finished);
    time.advance(kSingleInstanceOverallTimeout);
    ASSERT_TRUE(waitUntil([&] { return pending->finished; }));
    ASSERT_TRUE(pending->value);
    EXPECT_FALSE(*pending->value);
    // Wakes the waiting handler and lets it finish while the objects it refers to still exist.
    never.answer(true);
    drainEvents();
}

} // namespace
} // namespace loomtide::test
