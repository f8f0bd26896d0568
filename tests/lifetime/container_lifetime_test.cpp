// Containers destroyed with work in flight: the coroutines they leave behind wake later, when
// their sockets fail and their timers fire, and must touch nothing that died with the container.
// The AddressSanitizer build of this binary (scripts/test) is what turns such a touch into a failure.

#include "../network/server/server_fixture.h"

#include "app/state_container.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "harness/shifted_time_source.h"
#include "network/discovery/discovery_controller.h"
#include "network/send/send_sessions_notifier.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;
using namespace std::chrono_literals;

namespace {

#define REQUIRE_TEST_NAMESPACE()                                                                                       \
    do {                                                                                                               \
        if (!qEnvironmentVariableIsSet("LOOMTIDE_IN_TEST_NAMESPACE"))                                                  \
            GTEST_SKIP() << "needs a network namespace (scripts/test)";                                                \
    } while (false)

// Runs the event loop for a while, whatever happens: leftovers get their chance to misbehave.
void keepLoopRunning(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One device: its own data folder, identity, settings and container, serving on 127.0.0.1.
struct Node {
    Node(int which, TimeSource& time) : which(which), port(freePort())
    {
        store = openStore(locale, dir.path(), identity(which));
        ContainerOverrides overrides;
        overrides.uiServices = &ui;
        overrides.time = &time;
        overrides.persistence = store.get();
        overrides.clipboard = &clipboard;
        container = std::make_unique<StateContainer>(std::move(overrides));
        AppSettingsNotifier& settings = container->settings();
        runTask(settings.setDeviceName(QStringLiteral("Node %1").arg(which)));
        runTask(settings.setPort(port));
        // No avahi and no multicast on loopback: only TCP between the two.
        runTask(settings.setMdnsScan(false));
        runTask(settings.setMulticastScan(false));
        // Pages complete at once; the pairing then waits for an answer. The page would store the
        // candidate once approved; pair() below does that.
        ui.pairingPageHandler = [this](const FavoriteDevice& candidate) -> QCoro::Task<> {
            pairingCandidate = candidate;
            co_return;
        };
    }
    ~Node() { container.reset(); }

    void startServer() { ASSERT_TRUE(runTask(container->server().startFromSettings()).has_value()); }
    Device device() const
    {
        return Device{
            "127.0.0.1",      port, identity(which).certificateHash, QStringLiteral("Node %1").arg(which), "Linux",
            DeviceType::linux};
    }
    std::optional<ServerState> server() const { return container ? container->server().state() : std::nullopt; }
    // What the node said, for failure messages.
    std::string said() const
    {
        QStringList lines;
        if (container)
            for (const auto& entry : container->networkLog().state())
                lines << entry.log;
        for (const auto& call : ui.calls())
            lines << call.name + QStringLiteral(": ") + call.args.join(QStringLiteral(", "));
        return lines.join(QLatin1Char('\n')).toStdString();
    }

    int which;
    int port;
    std::optional<FavoriteDevice> pairingCandidate;
    QTemporaryDir dir;
    NoLocaleChanges locale;
    RecordingUiServices ui;
    MemoryClipboardAccess clipboard;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<StateContainer> container;
};

// Starts a task nobody awaits and gives a flag set once it ended.
std::shared_ptr<bool> startWatched(QCoro::Task<> task, const QString& what)
{
    auto done = std::make_shared<bool>(false);
    startDetached(
        [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(t);
            *flag = true;
        }(std::move(task), done),
        what);
    return done;
}

enum class Dies { sender, receiver };

class ContainerLifetimeTest : public ::testing::TestWithParam<Dies> {
protected:
    void SetUp() override
    {
        REQUIRE_TEST_NAMESPACE();
        sender.startServer();
        receiver.startServer();
    }
    void TearDown() override
    {
        if (sender.container) runTask(sender.container->server().stop());
        if (receiver.container) runTask(receiver.container->server().stop());
    }

    // The receiver is waiting for its user to answer the sender's pairing request.
    std::shared_ptr<bool> startPairing()
    {
        auto done = startWatched(sender.container->sendSessions().pair(receiver.device(), false), "pair");
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto state = receiver.server();
                return state && state->pairResponseHandler.has_value();
            },
            20000));
        return done;
    }
    void pair()
    {
        auto done = startPairing();
        ASSERT_TRUE(receiver.pairingCandidate.has_value());
        runTask(receiver.container->favorites().dispatch(UpsertFavoriteAction{*receiver.pairingCandidate}));
        receiver.container->server().answerPairing(true);
        ASSERT_TRUE(waitUntil([&] { return *done; }, 20000));
        ASSERT_TRUE(sender.container->favorites().byFingerprint(receiver.device().fingerprint).has_value());
    }
    // Ends one side's container, then lets everything the other side and the leftovers hold run:
    // time jumps past every deadline and the loop keeps turning.
    void destroy(Dies who)
    {
        Node& node = who == Dies::sender ? sender : receiver;
        node.container.reset();
        keepLoopRunning(300);
        clock.advance(10min);
        keepLoopRunning(700);
        clock.advance(10min);
        keepLoopRunning(300);
    }
    Node& survivor(Dies who) { return who == Dies::sender ? receiver : sender; }

    ShiftedTimeSource clock;
    Node sender{0, clock};
    Node receiver{1, clock};
};

TEST_P(ContainerLifetimeTest, DestroyedDuringAPairingWait)
{
    auto done = startPairing();
    destroy(GetParam());
    if (GetParam() == Dies::receiver) {
        // The sender learns that the request failed and tells its user.
        EXPECT_TRUE(waitUntil([&] { return *done; }));
        EXPECT_FALSE(sender.ui.callsNamed("showErrorSnackBar").empty());
    } else {
        // Nobody answered the receiver: the wait ran out and the pairing is no longer pending.
        EXPECT_TRUE(waitUntil([&] { return receiver.server() && !receiver.server()->pairResponseHandler; }));
    }
}

TEST_P(ContainerLifetimeTest, DestroyedDuringAPush)
{
    pair();
    const std::optional<FavoriteDevice> favorite =
        sender.container->favorites().byFingerprint(receiver.device().fingerprint);
    ClipboardState clipboard;
    // Large enough to go as an upload that is still running when the container goes.
    clipboard.text = QString(24 * 1024 * 1024, QLatin1Char('x'));
    auto done =
        startWatched(sender.container->sendSessions().sendClipboard(clipboard, favorite, receiver.device()), "push");
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto state = receiver.server();
            return state && state->session && !state->session->files.empty() &&
                   state->session->files.begin()->second.status == FileStatus::sending;
        },
        20000))
        << sender.said() << "\n----\n"
        << receiver.said();
    destroy(GetParam());
    Node& other = survivor(GetParam());
    if (GetParam() == Dies::receiver) {
        EXPECT_TRUE(waitUntil([&] { return *done; }));
        EXPECT_TRUE(other.container->sendSessions().state().empty());
    } else {
        // The receiver gave up the session whose sender is gone.
        EXPECT_TRUE(waitUntil([&] { return other.server() && !other.server()->session; }));
    }
}

TEST_P(ContainerLifetimeTest, DestroyedDuringAScan)
{
    // Each probes many addresses that all reach the other one (loopback), most of them under a
    // fingerprint it does not have: a scan with plenty in flight and more queued.
    for (Node* node : {&sender, &receiver}) {
        const Node& other = node == &sender ? receiver : sender;
        for (int host = 2; host <= 80; ++host) {
            FavoriteDevice favorite;
            favorite.id = QStringLiteral("probe-%1").arg(host);
            favorite.fingerprint = host == 2 ? other.device().fingerprint : QString(64, QLatin1Char('a' + host % 6));
            favorite.fingerprint.replace(0, 2, QString::number(host, 16).rightJustified(2, QLatin1Char('0')));
            favorite.ip = QStringLiteral("127.0.0.%1").arg(host);
            favorite.port = other.port;
            favorite.alias = QStringLiteral("Probe %1").arg(host);
            favorite.deviceType = DeviceType::linux;
            runTask(node->container->favorites().dispatch(UpsertFavoriteAction{favorite}));
        }
    }
    auto senderDone = startWatched(sender.container->discoveryController().smartScan(false, true), "scan");
    auto receiverDone = startWatched(receiver.container->discoveryController().smartScan(false, true), "scan");
    Node& dying = GetParam() == Dies::sender ? sender : receiver;
    ASSERT_TRUE(dying.container->nearbyDevices().state().scanningNow);
    // Some probes have answered, many are still queued or on their way.
    keepLoopRunning(30);
    ASSERT_TRUE(dying.container->nearbyDevices().state().scanningNow);
    destroy(GetParam());
    auto& survivorDone = GetParam() == Dies::sender ? receiverDone : senderDone;
    EXPECT_TRUE(waitUntil([&] { return *survivorDone; }, 20000));
}

INSTANTIATE_TEST_SUITE_P(EitherSide, ContainerLifetimeTest, ::testing::Values(Dies::sender, Dies::receiver),
                         [](const auto& info) { return info.param == Dies::sender ? "Sender" : "Receiver"; });

// A restart asked while the first start still runs follows it: one server, on the new port.
TEST(ServerLifecycle, RestartDuringTheFirstStartLeavesOneServerOnTheNewPort)
{
    REQUIRE_TEST_NAMESPACE();
    ShiftedTimeSource clock;
    Node node(0, clock);
    const int first = node.port;
    const int second = freePort();
    ASSERT_NE(first, second);
    auto started = startWatched(
        [](ServerNotifier& server) -> QCoro::Task<> {
            std::optional<ServerState> state = co_await server.startFromSettings();
            (void)state;
        }(node.container->server()),
        "first start");
    ASSERT_FALSE(*started);
    const std::optional<ServerState> restarted =
        runTask(node.container->server().restartWith(QStringLiteral("Renamed"), second));
    EXPECT_TRUE(*started);
    ASSERT_TRUE(restarted.has_value());
    ASSERT_TRUE(node.server().has_value());
    EXPECT_EQ(node.server()->port, second);
    EXPECT_EQ(node.server()->alias, QStringLiteral("Renamed"));

    auto accepts = [](int port) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        return socket.waitForConnected(2000);
    };
    EXPECT_TRUE(accepts(second));
    EXPECT_FALSE(accepts(first));
    runTask(node.container->server().stop());
    EXPECT_FALSE(node.server().has_value());
    EXPECT_FALSE(accepts(second));
}

// Stop and start asked back to back run in order, and a start while one runs reports none.
TEST(ServerLifecycle, StartsAndStopsRunInTheOrderAsked)
{
    REQUIRE_TEST_NAMESPACE();
    ShiftedTimeSource clock;
    Node node(0, clock);
    ServerNotifier& server = node.container->server();
    auto results = std::make_shared<std::vector<QString>>();
    auto record = [](QCoro::Task<std::optional<ServerState>> task, QString name,
                     std::shared_ptr<std::vector<QString>> out) -> QCoro::Task<> {
        std::optional<ServerState> state = co_await std::move(task);
        out->push_back(name + (state ? QStringLiteral(":%1").arg(state->port) : QStringLiteral(":none")));
    };
    startDetached(record(server.startFromSettings(), "start", results), "start");
    startDetached(record(server.startFromSettings(), "again", results), "again");
    startDetached(
        [](ServerNotifier& s, std::shared_ptr<std::vector<QString>> out) -> QCoro::Task<> {
            co_await s.stop();
            out->push_back("stop");
        }(server, results),
        "stop");
    startDetached(record(server.restart(), "restart", results), "restart");
    ASSERT_TRUE(waitUntil([&] { return results->size() == 4; }, 20000));
    const QString port = QString::number(node.port);
    EXPECT_EQ(*results, (std::vector<QString>{"start:" + port, "again:none", "stop", "restart:" + port}));
    EXPECT_TRUE(node.server().has_value());
    runTask(server.stop());
}

} // namespace
