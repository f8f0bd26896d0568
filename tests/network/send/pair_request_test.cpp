/*
 * Runs a pairing request from the requesting device against the approver's real server, with the
 * user's choices on both sides scripted. The fixture holds both halves: approver answers through
 * the handler set by answerPage or through a server state planted beforehand, and sessions is the
 * notifier that sends the request. Once runTask on pair returns, the requester's side is complete,
 * so snack bars, favorites and log are read without further waiting.
 */
#include "../server/server_fixture.h"

#include "fake_time_source.h"
#include "network/client/peer_http_clients.h"
#include "network/send/send_sessions_notifier.h"

#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;

namespace {

// The requesting device, pairing with the approver's server on 127.0.0.1.
class PairRequestTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running against a server that never
    // started.
    void SetUp() override { ASSERT_TRUE(approver.start()); }

    // Passing a port keeps the approver's identity but points the request elsewhere, as the
    // offline row does.
    Device approverDevice(std::optional<int> port = std::nullopt) const
    {
        return Device{"127.0.0.1",      port.value_or(approver.port()), approver.own.certificateHash, "Desk", "Linux",
                      DeviceType::linux};
    }
    QStringList snackBars() const
    {
        QStringList out;
        // Cuts the eight characters of "SnackBar", so "showErrorSnackBar" with text "x" is listed
        // as "showError: x".
        for (const auto& c : ui.calls())
            if (c.name.endsWith("SnackBar")) out << c.name.left(c.name.size() - 8) + ": " + c.args.value(0);
        return out;
    }
    void answerPage(bool answer)
    {
        // The candidate is stored before the answer is given, so the approver's list is already
        // complete when the requester hears of the approval.
        approver.ui.pairingPageHandler = [this, answer](const FavoriteDevice& candidate) -> QCoro::Task<> {
            if (answer) {
                UpsertFavoriteAction store{candidate};
                co_await approver.favorites.dispatch(std::move(store));
            }
            approver.server.answerPairing(answer);
        };
    }
    // Plants a pairing that still waits for its answer. The fingerprint decides the outcome: a
    // stranger's makes the server busy, the requester's own counts as already requested.
    void setPendingPairing(const QString& fingerprint)
    {
        ServerState state = *approver.server.state();
        state.pairFingerprint = fingerprint;
        state.pairResponseHandler = OneShot<bool>();
        approver.server.setState(state);
    }

    FakeTimeSource time;
    ServerFixture approver{identity(1), time};
    RecordingUiServices ui;
    NetworkLogNotifier log{time};
    std::vector<std::vector<FavoriteDevice>> written;
    FavoritesNotifier favorites{{}, [this](std::vector<FavoriteDevice> list) -> QCoro::Task<> {
                                    written.push_back(std::move(list));
                                    co_return;
                                }};
    SilentDiscovery silentDiscovery;
    NoActiveSendSessions noSendSessions;
    RecordingNearbyDevices nearby{NearbyDevicesServices{time, log, silentDiscovery, favorites, noSendSessions,
                                                        [] { return std::optional<ServerState>(); }}};
    PeerFingerprintRegistry registry{time};
    PeerHttpClients clients = createPeerHttpClients(identity(2), registry, time);
    // Declared last because it is given the members above. The device it reports for itself
    // carries port 50123, which the approval test expects to find in the approver's favorite.
    SendSessionsNotifier sessions{SendSessionsServices{ui, log, favorites, nearby, registry, clients.longClient, [] {
                                                           return Device{"-",      50123, identity(2).certificateHash,
                                                                         "Laptop", "Mac", DeviceType::mac};
                                                       }}};
};

} // namespace

TEST_F(PairRequestTest, ApprovalStoresBothSidesWithCrossedTokens)
{
    answerPage(true);
    // Scripts the user's confirmation; it must be queued before pair runs, which asks for it.
    ui.messageSheetAnswers.push_back(true);
    runTask(sessions.pair(approverDevice()));
    ASSERT_EQ(ui.callsNamed("showMessageSheet").size(), 1u);
    // The characters U+2068 and U+2069 isolate the device name, so a name in another writing
    // direction cannot reorder the sentence around it.
    EXPECT_EQ(ui.callsNamed("showMessageSheet")[0].args,
              (QStringList{"Pair with \u2068Desk\u2069?",
                           "As soon as your pairing request is approved, you can copy and paste clipboard data "
                           "between devices.",
                           "Send Pairing Request", ""}));
    EXPECT_EQ(snackBars(), (QStringList{"showInfo: Waiting for approval on \u2068Desk\u2069",
                                        "showInfo: Paired with \u2068Desk\u2069"}));

    ASSERT_EQ(favorites.state().size(), 1u);
    ASSERT_EQ(approver.favorites.state().size(), 1u);
    const FavoriteDevice& mine = favorites.state().front();
    const FavoriteDevice& theirs = approver.favorites.state().front();
    EXPECT_EQ(mine.fingerprint, approver.own.certificateHash);
    EXPECT_EQ(theirs.fingerprint, identity(2).certificateHash);
    // The tokens cross: each side's pairId is the id under which the other side stored it.
    EXPECT_EQ(mine.pairId, theirs.id);
    EXPECT_EQ(theirs.pairId, mine.id);
    // With equal ids the two checks above would pass even if nothing had been crossed.
    EXPECT_NE(mine.id, theirs.id);
    EXPECT_EQ(theirs.port, 50123);
    EXPECT_TRUE(log.state().size() >= 2);
    EXPECT_EQ(log.state()[0].log, QStringLiteral("[TCP] Sending /PAIR to Desk, 127.0.0.1"));
    EXPECT_EQ(log.state()[1].log, QStringLiteral("[TCP] Pairing response from Desk: 200"));
}

TEST_F(PairRequestTest, EachRefusalHasItsMessage)
{
    struct Row {
        const char* name;
        std::function<void()> arrange;
        std::optional<int> port;
        QString expected;
    };
    // The rows share one fixture, so their order matters. "busy" leaves a stranger's pending
    // pairing, "already pending" overwrites it with the requester's own, and "blocked" has to
    // clear it before changing the setting.
    const std::vector<Row> rows{
        {"declined", [this] { answerPage(false); }, {}, "showError: \u2068Desk\u2069: Pairing request declined"},
        {"busy",
         [this] { setPendingPairing("someone"); },
         {},
         "showError: \u2068Desk\u2069: Busy with another request"},
        {"already pending",
         [this] { setPendingPairing(identity(2).certificateHash); },
         {},
         "showInfo: Pairing request sent to \u2068Desk\u2069"},
        {"blocked",
         [this] {
             approver.server.setState(*approver.server.state()); // no pending pairing
             ServerState state = *approver.server.state();
             // Handler and fingerprint go together, so that this row meets the block on unpaired
             // devices and not the pairing left by the row before.
             state.pairResponseHandler.reset();
             state.pairFingerprint.reset();
             approver.server.setState(state);
             runTask(approver.appSettings.setBlockUnpaired(true));
         },
         {},
         "showError: \u2068Desk\u2069: [404] \u2068Not available\u2069"},
        // Nothing answers the registry's check either, so the device is gone.
        {"offline", [] {}, freePort(), "showError: \u2068Desk\u2069 is offline"},
    };
    for (const Row& row : rows) {
        ui.clearCalls();
        row.arrange();
        // The second argument false skips the confirmation sheet; the check after the loop relies
        // on it.
        runTask(sessions.pair(approverDevice(row.port), false));
        const QStringList bars = snackBars();
        // Fatal, because both entries are indexed below: first the waiting notice, then the
        // outcome.
        ASSERT_EQ(bars.size(), 2) << row.name;
        EXPECT_EQ(bars[0], "showInfo: Waiting for approval on \u2068Desk\u2069") << row.name;
        if (!row.expected.isEmpty()) {
            EXPECT_EQ(bars[1], row.expected) << row.name;
        } else {
            EXPECT_TRUE(bars[1].startsWith("showError: ") && !bars[1].contains("Desk")) << bars[1].toStdString();
        }
    }
    // Checked once after all rows, as a favorite stored by one of them would still be there.
    EXPECT_TRUE(favorites.state().empty());
    EXPECT_TRUE(ui.callsNamed("showMessageSheet").empty());
}

TEST_F(PairRequestTest, DismissedConfirmationSendsNothing)
{
    // No sheet answer is queued, and the test counts on that acting as a dismissal: the sheet
    // appears once, and neither side logs a request.
    runTask(sessions.pair(approverDevice()));
    EXPECT_EQ(ui.callsNamed("showMessageSheet").size(), 1u);
    EXPECT_TRUE(log.state().empty());
    EXPECT_TRUE(approver.logLines().filter("/PAIR").isEmpty());
}
