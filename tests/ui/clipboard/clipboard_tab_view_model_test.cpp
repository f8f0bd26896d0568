#include "clipboard_tab_fixture.h"

#include "core/store/app_settings_notifier.h"
#include "network/server/server_notifier.h"

#include <QSignalSpy>

namespace loomtide::test {
namespace {

class ClipboardTabViewModelTest : public ClipboardTabFixture, public ::testing::Test {};

// Pull to refresh starts the forced scan and the clipboard read together and ends only when both have.
TEST_F(ClipboardTabViewModelTest, RefreshWaitsForBothParts)
{
    model->refresh();
    drainEvents();
    EXPECT_EQ(forcedScans, 1);
    EXPECT_EQ(clipboardReads, 1);
    EXPECT_TRUE(model->refreshing());

    clipboardGate.answer(true);
    drainEvents();
    EXPECT_TRUE(model->refreshing()) << "the scan still runs";
    model->refresh(); // a second pull while one runs starts nothing
    drainEvents();
    EXPECT_EQ(forcedScans, 1);

    scanGate.answer(true);
    ASSERT_TRUE(waitUntil([&] { return !model->refreshing(); }));

    // The other order ends the same way.
    scanGate = {};
    clipboardGate = {};
    model->refresh();
    drainEvents();
    scanGate.answer(true);
    drainEvents();
    EXPECT_TRUE(model->refreshing()) << "the clipboard is still being read";
    clipboardGate.answer(true);
    ASSERT_TRUE(waitUntil([&] { return !model->refreshing(); }));
    EXPECT_EQ(forcedScans, 2);
}

// Opening the other devices asks the list to scroll to its end 200 ms later; closing does not.
TEST_F(ClipboardTabViewModelTest, OpeningOtherDevicesScrollsAfter200ms)
{
    QSignalSpy scroll(model.get(), &ClipboardTabViewModel::scrollToEndRequested);
    model->toggleOtherDevices();
    EXPECT_TRUE(model->otherDevicesExpanded());
    time.advance(Millis(199));
    EXPECT_EQ(scroll.count(), 0);
    time.advance(Millis(1));
    EXPECT_EQ(scroll.count(), 1);

    model->toggleOtherDevices();
    EXPECT_FALSE(model->otherDevicesExpanded());
    time.advance(Millis(1000));
    EXPECT_EQ(scroll.count(), 1);

    // Closed again before the 200 ms are up: no scroll.
    model->toggleOtherDevices();
    time.advance(Millis(100));
    model->toggleOtherDevices();
    time.advance(Millis(500));
    EXPECT_EQ(scroll.count(), 1);
}

// One quick scan per opening of the tab, after its first frame.
TEST_F(ClipboardTabViewModelTest, QuickScanOncePerOpening)
{
    model->tabOpened();
    model->firstFrame();
    model->firstFrame();
    drainEvents();
    EXPECT_EQ(quickScans, 1);
    model->tabOpened();
    model->firstFrame();
    drainEvents();
    EXPECT_EQ(quickScans, 2);
}

// The placeholder: shown while nothing is listed; switched without animation when the list turns
// from empty to filled or back, animated when a scan starts or ends while devices stay listed.
TEST_F(ClipboardTabViewModelTest, PlaceholderAnimatesOnlyWhileDevicesStayListed)
{
    EXPECT_TRUE(model->showPlaceholder());
    EXPECT_FALSE(model->animatePlaceholder());

    setDevices({device("10.0.0.2", "a")});
    EXPECT_FALSE(model->showPlaceholder());
    EXPECT_FALSE(model->animatePlaceholder()) << "0 → 1 switches at once";
    drainEvents(); // the frame is drawn

    setScanning(true);
    EXPECT_TRUE(model->showPlaceholder());
    EXPECT_TRUE(model->animatePlaceholder()) << "a scan starts while a device is listed";
    drainEvents();
    setScanning(false);
    EXPECT_FALSE(model->showPlaceholder());
    EXPECT_TRUE(model->animatePlaceholder());
    drainEvents();

    setDevices({});
    EXPECT_TRUE(model->showPlaceholder());
    EXPECT_FALSE(model->animatePlaceholder()) << "1 → 0 switches at once";

    // Every device filtered out: the placeholder shows, the devices wait under the other devices.
    setDevices({device("10.0.0.3", "b", {}, DeviceType::android)});
    runTask(container->settings().setHiddenDeviceTypes({DeviceType::android}));
    EXPECT_TRUE(model->showPlaceholder());
    EXPECT_EQ(model->visibleDevices()->count(), 0);
    EXPECT_EQ(model->otherDevices()->count(), 1);
}

// Cards follow the favourites, the settings and the transfers.
TEST_F(ClipboardTabViewModelTest, RowsFollowFavouritesSettingsAndTransfers)
{
    setDevices({device("10.0.0.2", "a", "Announced A"), device("10.0.0.3", "b", "Announced B")});
    addFavorite("b", true, "Bee");
    EXPECT_EQ(visibleIps(), (QStringList{"10.0.0.3", "10.0.0.2"}));
    QVariantMap bee = model->visibleDevices()->get(0);
    EXPECT_EQ(bee.value("name").toString(), "\u2068Bee\u2069");
    EXPECT_TRUE(bee.value("paired").toBool());
    EXPECT_EQ(model->visibleDevices()->get(1).value("name").toString(), "\u2068Announced A\u2069");
    EXPECT_FALSE(model->visibleDevices()->get(1).value("paired").toBool());
    EXPECT_DOUBLE_EQ(bee.value("sendProgress").toDouble(), -1.0);

    // hideUnpaired moves A to the other devices.
    runTask(container->settings().setHideUnpaired(true));
    EXPECT_EQ(visibleIps(), QStringList{"10.0.0.3"});
    EXPECT_EQ(model->otherDevices()->get(0).value("ip").toString(), "10.0.0.2");

    // A push to B with one accepted file shows its progress; a progress tick updates the row in place.
    SendSessionState push;
    push.sessionId = "s1";
    push.target = device("10.0.0.3", "b");
    SendingFile file;
    file.file.id = "f";
    file.file.size = 200;
    file.token = "t";
    push.files.insertOrAssign("f", file);
    SendSessions sessions;
    sessions.insertOrAssign("s1", push);
    QSignalSpy resets(model->visibleDevices(), &QAbstractItemModel::modelReset);
    QSignalSpy updates(model->visibleDevices(), &QAbstractItemModel::dataChanged);
    container->sendSessions().setState(sessions);
    EXPECT_DOUBLE_EQ(model->visibleDevices()->get(0).value("sendProgress").toDouble(), 0.0);
    container->transferProgress().setProgress("s1", "f", 0.5);
    EXPECT_DOUBLE_EQ(model->visibleDevices()->get(0).value("sendProgress").toDouble(), 0.5);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(updates.count(), 2);
    container->sendSessions().setState({});
    EXPECT_DOUBLE_EQ(model->visibleDevices()->get(0).value("sendProgress").toDouble(), -1.0);

    // Copy and Paste reach the operations with the device; an address no longer listed does nothing.
    model->requestClipboard("10.0.0.3");
    model->sendClipboard("10.0.0.2");
    model->sendClipboard("10.9.9.9");
    drainEvents();
    EXPECT_EQ(copies, QStringList{"10.0.0.3"});
    EXPECT_EQ(pastes, QStringList{"10.0.0.2"});
}

// The address tap and the filter menu go through the settings, which store them.
TEST_F(ClipboardTabViewModelTest, ShortenIpAndHiddenTypesAreStored)
{
    EXPECT_FALSE(model->shortenIp());
    model->toggleShortenIp();
    ASSERT_TRUE(waitUntil([&] { return model->shortenIp(); }));
    EXPECT_TRUE(container->settings().state().shortenIp);
    model->toggleShortenIp();
    ASSERT_TRUE(waitUntil([&] { return !model->shortenIp(); }));

    model->setHiddenDeviceTypes({3, 0});
    ASSERT_TRUE(waitUntil([&] { return container->settings().state().hideDeviceTypes == 0b1001; }));
    EXPECT_EQ(model->hiddenDeviceTypes(), (QList<int>{0, 3}));
}

// Only a change of the receive session reaches the cards; other server changes rebuild nothing.
TEST_F(ClipboardTabViewModelTest, ReceiveSessionFromTheDevicesAddressOnly)
{
    setDevices({device("10.0.0.2", "a"), device("10.0.0.3", "b")});
    ReceiveSessionState session;
    session.sessionId = "r";
    session.sender = device("10.0.0.3", "b");
    ReceivingFile file;
    file.file.id = "f";
    file.file.size = 100;
    session.files.insertOrAssign("f", file);
    ServerState server;
    server.alias = "Desk";
    server.port = 1;
    server.session = session;
    container->server().setState(server);
    container->transferProgress().setProgress("r", "f", 0.25);
    EXPECT_DOUBLE_EQ(model->visibleDevices()->get(0).value("receiveProgress").toDouble(), -1.0);
    EXPECT_DOUBLE_EQ(model->visibleDevices()->get(1).value("receiveProgress").toDouble(), 0.25);

    QSignalSpy updates(model->visibleDevices(), &QAbstractItemModel::dataChanged);
    server.alias = "Renamed";
    container->server().setState(server);
    EXPECT_EQ(updates.count(), 0);
    container->server().setState(std::nullopt);
    EXPECT_DOUBLE_EQ(model->visibleDevices()->get(1).value("receiveProgress").toDouble(), -1.0);
}

// "Need help?" opens the help page; a link that does not open is ignored.
TEST_F(ClipboardTabViewModelTest, NeedHelpOpensTheHelpPage)
{
    model->openHelp();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), ClipboardTabViewModel::defaultHelpUrl());
    EXPECT_EQ(opened.first().scheme(), "https");
}

} // namespace
} // namespace loomtide::test
