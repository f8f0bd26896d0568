/*
 * Runs two devices in one process: a desk with a real server on the loopback address, and a laptop
 * whose clipboard actions are under test. An action takes a device, looks for the stored favourite
 * with exactly its fingerprint, and either talks to the desk through the send sessions or offers
 * pairing. Results are read on the desk's side, in its history or its list of sent clipboards, and
 * on the laptop's side as recorded message sheets and copy ids.
 */
#include "../network/server/server_fixture.h"

#include "core/clipboard/clipboard_state_notifier.h"
#include "fake_time_source.h"
#include "network/client/peer_http_clients.h"
#include "network/send/send_sessions_notifier.h"
#include "ui/clipboard_tab_actions.h"

#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;

namespace {

// The laptop as the desk knows it.
FavoriteDevice pairedLaptop()
{
    // The two ids are crossed with those in deskFavorite: the id here is the pairId there and the
    // other way round. Both records have to agree for the devices to count as paired.
    FavoriteDevice favorite;
    favorite.id = "issued-to-laptop";
    favorite.fingerprint = identity(1).certificateHash;
    favorite.ip = "127.0.0.1";
    favorite.port = 1;
    favorite.alias = "Laptop";
    favorite.deviceType = DeviceType::windows;
    favorite.pairId = "issued-by-laptop";
    return favorite;
}

// The laptop's clipboard tab acting on the desk's card; the desk runs a real server on 127.0.0.1.
class ClipboardTabActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to run before a test builds the desk's device or favourite, as both take
        // their port from it.
        ASSERT_TRUE(desk.start());
        ownClipboard.write(ClipboardContent{{{QStringLiteral("text/plain"), QByteArray("from the laptop")}}});
        // The actions are given the clipboard state, not the clipboard itself, so the text written
        // above has to be read into that state first.
        runTask(clipboardState.refreshClipboard());
    }

    Device deskDevice() const
    {
        return Device{"127.0.0.1", desk.port(), desk.own.certificateHash, "Desk", "Linux", DeviceType::linux};
    }
    // A favourite for the desk under the given fingerprint.
    FavoriteDevice deskFavorite(const QString& fingerprint,
                                std::optional<QString> pairId = QStringLiteral("issued-to-laptop")) const
    {
        // The laptop's record of the desk, the counterpart of pairedLaptop. Passing no pairId
        // makes the favourite an unpaired one.
        FavoriteDevice favorite;
        favorite.id = "issued-by-laptop";
        favorite.fingerprint = fingerprint;
        favorite.ip = "127.0.0.1";
        favorite.port = desk.port();
        favorite.alias = "Desk";
        favorite.deviceType = DeviceType::linux;
        favorite.pairId = pairId;
        return favorite;
    }
    void storeFavorite(FavoriteDevice favorite)
    {
        // The dispatch is run to its end, so the favourite is in the state before the next line of
        // a test, and favourites keep the order in which they were stored.
        runTask(favorites.dispatch(UpsertFavoriteAction{std::move(favorite)}));
    }
    // Counts every message sheet; the tests here expect no other kind than the offer to pair.
    size_t pairingOffers() const { return ui.callsNamed("showMessageSheet").size(); }

    // The order of these members matters: later ones hold references to earlier ones, and C++
    // builds them from top to bottom and destroys them in reverse. A member has to stay below
    // everything it is built from.
    FakeTimeSource time;
    ServerFixture desk{identity(0), systemTime(), {pairedLaptop()}};
    RecordingUiServices ui;
    NetworkLogNotifier log{time};
    QTemporaryDir dataDir;
    NoLocaleChanges locale;
    std::unique_ptr<PreferencesStore> store = openStore(locale, dataDir.path(), identity(1));
    AppSettingsNotifier appSettings{*store};
    ClipboardHistoryNotifier history{*store, appSettings};
    TransferProgressNotifier progress;
    // Starts without favourites, and the callback that receives the list does nothing, so they
    // exist only in memory.
    FavoritesNotifier favorites{{}, [](std::vector<FavoriteDevice>) -> QCoro::Task<> { co_return; }};
    SilentDiscovery silentDiscovery;
    NoActiveSendSessions noSendSessions;
    RecordingNearbyDevices nearby{NearbyDevicesServices{time, log, silentDiscovery, favorites, noSendSessions,
                                                        [] { return std::optional<ServerState>(); }}};
    PeerFingerprintRegistry registry{time};
    PeerHttpClients clients = createPeerHttpClients(identity(1), registry, time);
    MemoryClipboardAccess ownClipboard;
    EnglishMessageTexts ownTexts;
    SystemClipboard systemClipboard{ownClipboard, ui, ownTexts};
    ClipboardStateNotifier clipboardState{systemClipboard, systemTime()};
    // Filled by the sessions through a callback with the id of each copy the laptop asks for, so a
    // test can match it with what the desk sent.
    QStringList expectedCopies;
    // The callbacks for the server state return nothing, as the laptop runs no server of its own
    // in these tests. The settings callback returns plain defaults and not those of appSettings.
    SendSessionsNotifier sessions{
        SendSessionsServices{
            ui, log, favorites, nearby, registry, clients.longClient,
            [] { return Device{"-", 50123, identity(1).certificateHash, "Laptop", "Windows", DeviceType::windows}; }},
        SendClipboardServices{time,
                              history,
                              progress,
                              [] { return SettingsState{}; },
                              [this] { return store->historyDirectory(); },
                              clients.shortClient,
                              clients.uploadClient,
                              true,
                              [] { return std::optional<ServerState>(); },
                              [this](const QString& copyId) { expectedCopies << copyId; },
                              [] {},
                              {}}};
    ClipboardTabActions actions{sessions, favorites, clipboardState};
};

} // namespace

TEST_F(ClipboardTabActionsTest, SendPushesTheClipboardToTheFavouriteWithTheSameFingerprint)
{
    // An unpaired favourite whose fingerprint differs only in case comes first: it is not the one.
    storeFavorite(deskFavorite(desk.own.certificateHash.toUpper(), std::nullopt));
    storeFavorite(deskFavorite(desk.own.certificateHash));
    runTask(actions.sendClipboardToDevice(deskDevice()));
    // The text travels over a real connection, so its arrival is awaited; the action may be done
    // before the desk has stored it.
    ASSERT_TRUE(waitUntil([&] { return !desk.history.state().empty(); }));
    EXPECT_EQ(desk.history.state().front().text, "from the laptop");
    // A comparison that ignored case would have picked the unpaired favourite stored first and
    // offered pairing.
    EXPECT_EQ(pairingOffers(), 0u);
}

TEST_F(ClipboardTabActionsTest, FetchAsksTheFavouriteWithTheSameFingerprint)
{
    desk.clipboardState = ClipboardState{QStringLiteral("from the desk"), {}, {}, {}, {}};
    storeFavorite(deskFavorite(desk.own.certificateHash));
    runTask(actions.fetchClipboardFromDevice(deskDevice()));
    // Asserted, as the first id is read below. The desk has to answer with the very id the laptop
    // noted when it asked, which ties the answer to this request.
    ASSERT_EQ(expectedCopies.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return !desk.sentClipboards.empty(); }));
    EXPECT_EQ(desk.sentClipboards[0].copyId, expectedCopies[0]);
    EXPECT_EQ(pairingOffers(), 0u);
}

TEST_F(ClipboardTabActionsTest, WithoutAnExactFingerprintMatchBothActionsOfferPairing)
{
    // Only a paired favourite whose fingerprint differs in case: no match.
    storeFavorite(deskFavorite(desk.own.certificateHash.toUpper()));
    runTask(actions.sendClipboardToDevice(deskDevice()));
    EXPECT_EQ(pairingOffers(), 1u);
    runTask(actions.fetchClipboardFromDevice(deskDevice()));
    EXPECT_EQ(pairingOffers(), 2u);
    // The name stands between the Unicode isolate characters U+2068 and U+2069, which keep a name
    // in a right-to-left script from reordering the question around it.
    EXPECT_EQ(ui.callsNamed("showMessageSheet")[0].args.value(0), "Pair with \u2068Desk\u2069?");
    EXPECT_TRUE(expectedCopies.isEmpty());
    // Lets pending events run first, so that a request sent by mistake has a chance to reach the
    // desk before its lists are checked.
    drainEvents();
    EXPECT_TRUE(desk.history.state().empty());
    EXPECT_TRUE(desk.sentClipboards.empty());
}
