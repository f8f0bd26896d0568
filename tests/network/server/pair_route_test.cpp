/*
 * Sends pairing requests to a running server and plays the user through the fake UI. A request
 * passes the rate, version, discoverability and identity checks, then the server opens the pairing
 * page with a candidate favourite and holds the call until answerPairing or a timeout decides it.
 * While it waits, the server state holds the response handler, which is what blocks other
 * requests. Time is faked, so timeouts and rate limits move only when a test advances the clock.
 */
#include "server_fixture.h"

#include "core/model/api_route.h"
#include "core/model/pair_dto.h"
#include "fake_time_source.h"

#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;
using namespace std::chrono_literals;

namespace {

const QString kPair = QStringLiteral("/corvel/vantor/pair");

// Fills in the fingerprint of requester whether or not the call presents that certificate, which
// lets a test claim one identity and connect with another. The port can be changed so that a
// request back finds nobody.
QByteArray pairBody(const StoredSecurityContext& requester, const QString& alias, const QString& token,
                    const QString& version = QStringLiteral("L10"), std::optional<int> port = 50123)
{
    PairDto dto;
    dto.info.alias = alias;
    dto.info.deviceModel = QStringLiteral("Mac");
    dto.info.deviceType = DeviceType::mac;
    dto.info.fingerprint = requester.certificateHash;
    dto.info.port = port;
    dto.info.version = version;
    dto.pairId = token;
    return QByteArray::fromStdString(dto.toJson().dump());
}

// The three permission flags are the opposite of what a new pairing gets, and editedAlias is set,
// so a test can tell kept settings from fresh defaults. Without a pairId the device is known but
// not paired.
FavoriteDevice favoriteOf(const StoredSecurityContext& peer, std::optional<QString> pairId)
{
    FavoriteDevice f;
    f.id = QStringLiteral("mytoken");
    f.fingerprint = peer.certificateHash;
    f.ip = QStringLiteral("10.0.0.9");
    f.port = 41282;
    f.alias = QStringLiteral("Old name");
    f.editedAlias = QStringLiteral("My laptop");
    f.pairId = std::move(pairId);
    f.allowCopy = false;
    f.allowPaste = false;
    f.hideDevice = true;
    return f;
}

class PairRouteTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(f.start()); }

    // Presents the certificate that the body claims, so identity is proven without a request back.
    // Returns only with the answer, so a page handler must already be set to decide the pairing;
    // otherwise use startPair.
    Answer pair(const StoredSecurityContext& requester, const QString& token = QStringLiteral("their-token"))
    {
        return call(time, f.port(), "POST", kPair, pairBody(requester, QStringLiteral("Laptop"), token), requester);
    }
    std::shared_ptr<RunningCall> startPair(const StoredSecurityContext& requester)
    {
        return startCall(time, f.port(), kPair, pairBody(requester, QStringLiteral("Laptop"), "their-token"),
                         requester);
    }
    // A stopped server has no state, which counts as nothing pending.
    bool pending() const { return f.server.state() && f.server.state()->pairResponseHandler.has_value(); }

    FakeTimeSource time;
    ServerFixture f{identity(1), time};
};

} // namespace

TEST_F(PairRouteTest, ApprovalStoresTheFavouriteBeforeTheAnswer)
{
    std::vector<FavoriteDevice> seen;
    // The order matters: the store is awaited before the pairing is answered, so the requester
    // can't see 200 before the favourite has been saved.
    f.ui.pairingPageHandler = [this, &seen](const FavoriteDevice& candidate) -> QCoro::Task<> {
        seen.push_back(candidate);
        UpsertFavoriteAction store{candidate};
        co_await f.favorites.dispatch(std::move(store));
        f.server.answerPairing(true);
    };
    Answer answer = pair(identity(2));
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const PairDto dto = PairDto::fromJson(parseJsonText(answer.body, "PairDto"));
    EXPECT_EQ(dto.info.fingerprint, f.own.certificateHash);
    EXPECT_EQ(dto.info.port, f.port());
    EXPECT_EQ(dto.info.version, "L10");
    ASSERT_EQ(seen.size(), 1u);
    const FavoriteDevice& candidate = seen.front();
    // The tokens cross over: the id made here goes out as the answer's pairId, while the
    // requester's own token is kept in the candidate's pairId.
    EXPECT_EQ(candidate.id, dto.pairId);
    // This is the form of a version 4 UUID without dashes: 32 hex digits, where groups of 8 and 4
    // digits come before the version digit, putting it at index 12.
    EXPECT_EQ(candidate.id.size(), 32);
    EXPECT_EQ(candidate.id.at(12), u'4'); // a random token, no time or machine address in it
    EXPECT_EQ(candidate.pairId, "their-token");
    EXPECT_EQ(candidate.ip, "127.0.0.1");
    EXPECT_EQ(candidate.port, 50123);
    EXPECT_EQ(candidate.deviceType, DeviceType::mac);
    // Defaults for a device without a stored favourite; a known device keeps its own, as
    // BlockUnpairedAdmitsOnlyPairedDevicesWhichKeepTheirSettings checks.
    EXPECT_TRUE(candidate.allowCopy && candidate.allowPaste && !candidate.hideDevice && !candidate.editedAlias);
    ASSERT_EQ(f.persisted.size(), 1u);
    EXPECT_EQ(f.persisted.front(), std::vector<FavoriteDevice>{candidate});
    EXPECT_FALSE(pending());
    EXPECT_TRUE(f.logLines().contains(QStringLiteral("[TCP] Received /PAIR from Laptop, 127.0.0.1")));
    EXPECT_TRUE(f.logLines().contains(QStringLiteral("[TCP] Approved pairing with Laptop, 127.0.0.1")));
}

TEST_F(PairRouteTest, DeclineAndBackAnswerAtOnce)
{
    f.ui.pairingPageHandler = [this](const FavoriteDevice&) -> QCoro::Task<> {
        f.server.answerPairing(false);
        f.server.answerPairing(true); // too late: the first answer wins
        co_return;
    };
    Answer answer = pair(identity(2));
    EXPECT_EQ(answer.status, 403);
    EXPECT_EQ(answer.body, R"({"message":"Pairing request declined"})");
    EXPECT_TRUE(f.persisted.empty());
    EXPECT_FALSE(pending());
    EXPECT_TRUE(f.logLines().contains(QStringLiteral("[TCP] Declined pairing with Laptop, 127.0.0.1")));
}

TEST_F(PairRouteTest, PendingPairingRefusesOthersAndWaitsThreeHundredSecondsAfterThePage)
{
    auto first = startPair(identity(2));
    // The timeout counts from the page, not from the request. Both the handler and the page must
    // be there, and pending events done, before the clock moves, or the 299 seconds below would be
    // counted from the wrong moment.
    waitUntil([&] { return pending(); });
    waitUntil([&] { return !f.ui.callsNamed("pushPairingRequestPage").empty(); });
    drainEvents();

    // The device that is already waiting gets 429 and a different one gets 409. Neither opens a
    // second page.
    Answer again = pair(identity(2));
    EXPECT_EQ(again.status, 429);
    EXPECT_EQ(again.body, R"({"message":"Blocked by another session"})");
    Answer other = pair(identity(3));
    EXPECT_EQ(other.status, 409);
    EXPECT_EQ(f.ui.callsNamed("pushPairingRequestPage").size(), 1u);

    // One second short of the 300 the call is still open; the next second ends it with the same
    // 403 as a decline.
    time.advance(299s);
    drainEvents();
    EXPECT_FALSE(first->answer);
    time.advance(1s);
    waitUntil([&] { return first->answer.has_value(); });
    EXPECT_EQ(first->answer->status, 403);
    EXPECT_FALSE(pending());
}

TEST_F(PairRouteTest, BlockUnpairedAdmitsOnlyPairedDevicesWhichKeepTheirSettings)
{
    runTask(f.appSettings.setBlockUnpaired(true));
    Answer stranger = pair(identity(2));
    EXPECT_EQ(stranger.status, 404);
    EXPECT_EQ(stranger.body, R"({"message":"Not available"})");

    // The same device is tried in three steps: unknown, stored without a pairId, stored with one.
    // Only the last gets past the block.
    runTask(f.favorites.dispatch(UpsertFavoriteAction{favoriteOf(identity(2), std::nullopt)}));
    EXPECT_EQ(pair(identity(2)).status, 404); // known but not paired

    runTask(f.favorites.dispatch(UpsertFavoriteAction{favoriteOf(identity(2), QStringLiteral("old-token"))}));
    std::optional<FavoriteDevice> candidate;
    f.ui.pairingPageHandler = [&](const FavoriteDevice& c) -> QCoro::Task<> {
        candidate = c;
        f.server.answerPairing(true);
        co_return;
    };
    EXPECT_EQ(pair(identity(2), "new-token").status, 200);
    ASSERT_TRUE(candidate);
    // The token and alias come from the new request, while the user's own alias and the
    // permissions come from the stored entry.
    EXPECT_EQ(candidate->pairId, "new-token");
    EXPECT_EQ(candidate->alias, "Laptop");
    EXPECT_EQ(candidate->editedAlias, "My laptop");
    EXPECT_FALSE(candidate->allowCopy);
    EXPECT_FALSE(candidate->allowPaste);
    EXPECT_TRUE(candidate->hideDevice);
}

TEST_F(PairRouteTest, ChecksBeforeThePage)
{
    struct Row {
        const char* name;
        QByteArray body;
        std::optional<StoredSecurityContext> identity;
        int status;
        QByteArray message;
    };
    // Each row must fail before the page opens. The third is refused for its mismatched
    // certificate; the fourth has no certificate, so the server asks back, and a free port makes
    // sure that nobody answers.
    const std::vector<Row> rows{
        {"malformed", "{\"info\":1}", identity(2), 400, R"({"message":"Request body malformed"})"},
        {"old version", pairBody(identity(2), "Laptop", "t", "X9"), identity(2), 405, R"({"message":"Not allowed"})"},
        // The claimed fingerprint is not the client's, and nothing answers at the claimed port.
        {"unproven", pairBody(identity(2), "Laptop", "t"), identity(3), 404, R"({"message":"Not available"})"},
        {"unproven, no certificate", pairBody(identity(2), "Laptop", "t", "L10", freePort()), std::nullopt, 404,
         R"({"message":"Not available"})"},
    };
    for (const Row& row : rows) {
        Answer answer = call(time, f.port(), "POST", kPair, row.body, row.identity);
        EXPECT_EQ(answer.status, row.status) << row.name;
        EXPECT_EQ(answer.body, row.message) << row.name;
    }
    EXPECT_TRUE(f.ui.callsNamed("pushPairingRequestPage").empty());
    EXPECT_FALSE(pending());
    EXPECT_TRUE(f.logLines().filter(QStringLiteral("not proven")).size() >= 2);

    // Uses a request that would otherwise be accepted, so the 404 comes from discoverability
    // alone. It also takes the fifth token of the rate limit.
    f.nearby.setDiscoverable(false);
    EXPECT_EQ(pair(identity(2)).status, 404);
    f.nearby.setDiscoverable(true);

    // 10 per minute per client; the requests above took 5.
    const QByteArray refused = pairBody(identity(2), "Laptop", "t", "X9");
    // An old version is refused without a page, so these calls return at once. They take tokens 6
    // to 10; the same body then gets 429 instead of 405, which shows that the rate limit is
    // checked before the version. The clock stands still, so no token comes back.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(call(time, f.port(), "POST", kPair, refused, identity(2)).status, 405);
    EXPECT_EQ(call(time, f.port(), "POST", kPair, refused, identity(2)).status, 429);
}

TEST_F(PairRouteTest, WindowIsBroughtForwardOnlyWhenHiddenOrUnfocused)
{
    f.ui.pairingPageHandler = [this](const FavoriteDevice&) -> QCoro::Task<> {
        f.server.answerPairing(false);
        co_return;
    };
    // The counts below add up over the test: none for a visible, focused window, then one more for
    // each of the two later requests.
    pair(identity(2));
    EXPECT_TRUE(f.ui.callsNamed("showAndFocusWindow").empty());
    f.ui.windowMinimized = true;
    pair(identity(2));
    EXPECT_EQ(f.ui.callsNamed("showAndFocusWindow").size(), 1u);
    f.ui.windowFocused = false;
    pair(identity(2));
    EXPECT_EQ(f.ui.callsNamed("showAndFocusWindow").size(), 2u);
}

// A handler from before a restart may still be waiting for its answer. When its wait ends, it must
// not clear the pairing that the new run has put into the state.
TEST_F(PairRouteTest, LateHandlerLeavesANewerRunAlone)
{
    auto first = startPair(identity(2));
    waitUntil([&] { return pending(); });
    runTask(f.server.stop());
    ASSERT_TRUE(f.start());
    // A pairing of the new run.
    ServerState next = *f.server.state();
    // Copies of a OneShot share their answer: the copy placed in the state is answered below, and
    // this one reports it.
    const OneShot<bool> newer;
    next.pairFingerprint = QStringLiteral("someone");
    next.pairResponseHandler = newer;
    f.server.setState(next);

    f.server.answerPairing(true); // goes to the new run's pairing only
    EXPECT_TRUE(newer.isAnswered());
    time.advance(300s);
    drainEvents();
    // The server was stopped under the first call, so it may end with an answer or with a
    // connection failure; the test accepts both.
    waitUntil([&] { return first->answer || first->failure; });
    ASSERT_TRUE(f.server.state());
    // Still set although it was answered: clearing it is left to the handler that waits on it, and
    // this one has none.
    EXPECT_EQ(f.server.state()->pairResponseHandler, std::optional<OneShot<bool>>(newer));
    EXPECT_EQ(f.server.state()->pairFingerprint, "someone");
}
