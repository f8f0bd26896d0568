/*
 * Tests the server from start to stop: state, log lines, mDNS calls, the readiness probe, the end
 * of idle receive sessions and the queue for serialized operations. Most tests drive a
 * ServerFixture and compare recorded lists, so the order of steps is checked along with their
 * content. Effects that complete in the event loop are compared after drainEvents(). The watchdog
 * test runs on a fake clock, the others on real time.
 */
#include "server_fixture.h"

#include "fake_time_source.h"
#include "log_capture.h"
#include "network/server/readiness_probe.h"

#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;
using namespace std::chrono_literals;

namespace {

// Keeps the messages of the "Server" logger, so lines from other components cannot disturb an
// exact comparison.
QStringList serverLines(const LogCapture& capture)
{
    QStringList lines;
    for (const auto& r : capture.records())
        if (r.loggerName == "Server") lines << r.message;
    return lines;
}

// A session with just an id and a sender address, enough for the watchdog and for finishing; the
// other fields keep their defaults.
ReceiveSessionState sessionWithId(const QString& id)
{
    ReceiveSessionState session;
    session.sessionId = id;
    session.sender.ip = "127.0.0.1";
    return session;
}

} // namespace

TEST(ServerLifecycleTest, StartStopAndRestart)
{
    LogCapture capture;
    ServerFixture f(identity(1));
    // Chosen before the start, so the expected log line and mDNS call can name it.
    const int port = freePort();
    // The blanks around the alias are there to show that start() trims it.
    std::optional<ServerState> started = f.start("  Desk  ", port);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->alias, "Desk");
    EXPECT_EQ(started->port, port);
    EXPECT_EQ(f.server.state(), started);
    EXPECT_EQ(serverLines(capture),
              (QStringList{"Starting server...", QStringLiteral("Server started. (Port: %1, HTTPS only)").arg(port)}));
    // The mDNS calls are looked at after the pending events have run, since start() returning does
    // not promise that they are finished.
    drainEvents();
    EXPECT_EQ(f.mdns.calls, (QStringList{QStringLiteral("advertise %1").arg(port), "browse"}));
    EXPECT_EQ(call(systemTime(), port, "GET", "/corvel/vantor/info").status, 200);

    capture.clear();
    // A second start is refused without an exception: the result is empty, and the alias and port
    // of the running server stay as they were.
    EXPECT_EQ(f.start("Other", freePort()), std::nullopt);
    EXPECT_EQ(serverLines(capture), QStringList{"Server already running."});
    EXPECT_EQ(f.server.state(), started);

    capture.clear();
    f.mdns.calls.clear();
    runTask(f.server.stop());
    EXPECT_EQ(f.server.state(), std::nullopt);
    EXPECT_EQ(serverLines(capture), (QStringList{"Stopping server...", "Server stopped."}));
    EXPECT_EQ(f.mdns.calls, (QStringList{"stopAdvertising", "stopBrowsing"}));
    // With the listener closed no HTTP answer exists, so call() passes the exception on instead of
    // returning a status.
    EXPECT_THROW(call(systemTime(), port, "GET", "/corvel/vantor/info"), HttpRequestError);
    // Stopping a stopped server runs every step again and does not fail.
    runTask(f.server.stop());

    // A blank alias takes the default name; a port out of range the default port is not tried here.
    const int second = freePort();
    // The server is stopped at this point, so this also shows that a restart works without a
    // running server.
    std::optional<ServerState> restarted = runTask(f.server.restartWith("   ", second));
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->alias, "Fallback Name");
    EXPECT_EQ(restarted->port, second);

    // restart() takes alias and port from these settings, unlike restartWith(), which gets them as
    // arguments.
    f.settings = ServerSettings{"From settings", freePort(), false};
    f.mdns.calls.clear();
    std::optional<ServerState> fromSettings = runTask(f.server.restart());
    ASSERT_TRUE(fromSettings);
    EXPECT_EQ(fromSettings->alias, "From settings");
    EXPECT_EQ(fromSettings->port, f.settings.port);
    drainEvents();
    // mDNS scanning is off: stopped, but not started again.
    EXPECT_EQ(f.mdns.calls, (QStringList{"stopAdvertising", "stopBrowsing"}));
    runTask(f.server.stop());
}

TEST(ServerLifecycleTest, PortAlreadyTakenFailsWithoutState)
{
    LogCapture capture;
    QTcpServer holder;
    // Holding the port for the whole test makes the bind fail reliably.
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    ServerFixture f(identity(1));
    EXPECT_THROW(runTask(f.server.start("Desk", holder.serverPort())), std::exception);
    EXPECT_EQ(f.server.state(), std::nullopt);
    // The missing second line shows that a failed start is not reported as started; the mDNS check
    // below shows that it is not announced either.
    EXPECT_EQ(serverLines(capture), QStringList{"Starting server..."});
    drainEvents();
    EXPECT_TRUE(f.mdns.calls.isEmpty());
}

TEST(ServerLifecycleTest, ReadinessProbeRefusesAForeignServer)
{
    // Another program answers the info route with 200: not our server.
    HttpRouter router;
    router.get("/corvel/vantor/info",
               [](HttpRequest&) -> QCoro::Task<HttpResponse> { co_return HttpResponse::json(200, "{}"); });
    // A different identity from the one the probe is told to expect.
    const StoredSecurityContext& other = identity(3);
    HttpServer foreign(std::move(router));
    foreign.listen(QHostAddress::LocalHost, 0,
                   serverTlsConfiguration(toCertificatePem(other.certificate), toPrivateKeyPem(other.privateKey)));
    try {
        // The probe asks the info route with the expected server's own hash as deviceId. Our
        // server recognises itself and refuses with 412, so the 200 given here reveals another
        // program.
        runTask(awaitHttpsReady(identity(1).certificateHash, foreign.port(), systemTime()));
        FAIL() << "the probe accepted a foreign server";
    } catch (const ServerNotReadyError& e) {
        EXPECT_EQ(e.message(), "HTTPS server did not become ready: Unexpected HTTPS readiness response: 200");
        EXPECT_EQ(e.url().toString(), QStringLiteral("https://127.0.0.1:%1/corvel/vantor/info?deviceId=%2")
                                          .arg(foreign.port())
                                          .arg(identity(1).certificateHash));
    }
    // The probe does not give up at the first wrong answer: it tries 20 times and then reports the
    // last status.
    EXPECT_EQ(foreign.handledRequests(), 20u);
}

TEST(ServerLifecycleTest, WatchdogEndsAnIdleReceiveSession)
{
    FakeTimeSource time;
    ServerFixture f(identity(1), time);
    ASSERT_TRUE(f.start());
    // Puts a session straight into the state and touches the watchdog, as an upload would, without
    // sending any file. The progress entry is there to show that finishing the session removes it.
    auto withSession = [&](const QString& id, const QString& copyId = QStringLiteral("copy1")) {
        ServerState state = *f.server.state();
        state.session = sessionWithId(id);
        state.copyId = copyId;
        f.server.setState(state);
        f.server.controller().touchReceiveSession(id);
        f.progress.setProgress(id, "file", 0.5);
    };

    withSession("s1");
    // Ticks have come at 30, 60 and 90 s, all short of the 120 s limit, so the session must still
    // be there.
    time.advance(119s);
    drainEvents();
    ASSERT_TRUE(f.server.state()->session);
    time.advance(31s); // the 150 s tick: idle for 150 s
    drainEvents();
    EXPECT_EQ(f.server.state()->session, std::nullopt);
    EXPECT_EQ(f.server.state()->copyId, "copy1"); // another device's answer is still awaited
    EXPECT_EQ(f.progress.progressOf("s1", "file"), std::nullopt);
    EXPECT_FALSE(f.server.controller().watchdog().isRunning());

    // An idle copy answer ends the wait for it.
    withSession("copy1", "copy1");
    // Here the session id equals copyId, so finishing the session clears both. In the case above
    // "s1" differed from "copy1", and copyId stayed.
    time.advance(150s);
    drainEvents();
    EXPECT_EQ(f.server.state()->session, std::nullopt);
    EXPECT_EQ(f.server.state()->copyId, std::nullopt);

    // Touched every 60 s, a session is never ended.
    withSession("s2");
    // Ten minutes pass in total, but the idle time never exceeds 60 s, half the limit.
    for (int i = 0; i < 10; ++i) {
        time.advance(60s);
        f.server.controller().touchReceiveSession("s2");
        drainEvents();
    }
    EXPECT_TRUE(f.server.state()->session);

    // Finishing another id changes nothing; finishing without an id ends whatever runs.
    runTask(f.server.controller().finishReceiveSession(QString("other")));
    EXPECT_TRUE(f.server.state()->session);
    // The session "s2" is still open, so this also checks that stop() ends the session's watchdog
    // and leaves no timer behind.
    runTask(f.server.stop());
    EXPECT_EQ(f.server.state(), std::nullopt);
    EXPECT_FALSE(f.server.controller().watchdog().isRunning());
}

TEST(ServerLifecycleTest, SerializedOperationsRunInOrderAndSurviveFailures)
{
    ServerFixture f(identity(1));
    ServerController& controller = f.server.controller();
    QStringList order;
    // Holds the first operation halfway, which gives the second a chance to overtake it if the
    // queue allowed that.
    OneShot<bool> gate;
    // The operations are named locals because their coroutines use the captures after a
    // suspension. They, and the variables captured by reference, must live until both have
    // finished.
    auto first = [&](std::optional<ReceiveSessionState>) -> QCoro::Task<int> {
        order << "first start";
        co_await gate.wait();
        order << "first end";
        // Thrown after the wait, so the failure happens while the second operation is already
        // queued.
        throw Error("failed");
    };
    auto second = [&](std::optional<ReceiveSessionState> session) -> QCoro::Task<int> {
        order << "second";
        co_return session ? 1 : 0;
    };
    bool firstFailed = false;
    // The value -1 means not finished yet, since the second operation returns 0 or 1.
    int secondResult = -1;
    auto runFirst = [&]() -> QCoro::Task<> {
        try {
            co_await controller.serialized(first);
        } catch (const Error&) {
            firstFailed = true;
        }
    };
    auto runSecond = [&]() -> QCoro::Task<> {
        const int result = co_await controller.serialized(second);
        secondResult = result;
    };
    startDetached(runFirst(), "first");
    startDetached(runSecond(), "second");
    drainEvents();
    // Both have been started, but the second must not begin while the first waits at the gate.
    EXPECT_EQ(order, QStringList{"first start"});
    gate.answer(true);
    ASSERT_TRUE(waitUntil([&] { return secondResult != -1; }));
    // The exception reaches the caller of the first operation and does not block the queue.
    EXPECT_TRUE(firstFailed);
    EXPECT_EQ(order, (QStringList{"first start", "first end", "second"}));
    // Zero because no receive session was open when the second operation ran.
    EXPECT_EQ(secondResult, 0);
}
