#include "clipboard_tab_fixture.h"

#include "core/store/app_settings_notifier.h"
#include "qml_scene.h"

#include <QTcpServer>
#include <QTest>

namespace loomtide::test {
namespace {

// The clipboard tab in a window of its own on the offscreen platform, over a real view model.
class ClipboardTabQmlTest : public ClipboardTabFixture, public ::testing::Test {
protected:
    void show(int width = 600, int height = 900)
    {
        scene.setContextProperty(QStringLiteral("tabModel"), model.get());
        ASSERT_TRUE(scene.load("ClipboardTab { model: tabModel }", QSize(width, height))) << scene.error.toStdString();
        scene.fill();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        drainEvents();
    }
    void TearDown() override { EXPECT_TRUE(scene.warnings.isEmpty()) << scene.warnings.join('\n').toStdString(); }
    // Items by object name in the visual tree (delegates of repeaters are not QObject children).
    QQuickItem* find(const QString& name) const { return scene.findAll(name).value(0); }
    QList<QQuickItem*> all(const QString& name) const { return scene.shownAll(name); }
    // Popups live in the window's overlay, outside the tab's tree.
    QQuickItem* findInWindow(const QString& name) const { return scene.findAll(name, true).value(0); }
    static QQuickItem* child(QQuickItem* from, const char* name)
    {
        QList<QQuickItem*> found;
        QmlScene::collect(from, QString::fromLatin1(name), found);
        return found.value(0);
    }
    void click(QQuickItem* item) { scene.click(item); }

    QmlScene scene;
    QQuickWindow& window = scene.window;
    std::unique_ptr<QQuickItem>& root = scene.root;
};

// Two taps in the filter menu: it stays open, and the settings get both lists in turn.
TEST_F(ClipboardTabQmlTest, FilterMenuStaysOpenAndStoresEveryTap)
{
    show();
    auto* filter = find("deviceTypeFilter");
    ASSERT_TRUE(filter);
    click(filter);
    QObject* menu = filter->property("menu").value<QObject*>();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));

    auto entry = [&](int type) { return findInWindow(QStringLiteral("deviceTypeEntry%1").arg(type)); };
    ASSERT_TRUE(entry(0) && entry(3));
    EXPECT_FALSE(entry(4)) << "linux is never offered";

    click(entry(0)); // android
    ASSERT_TRUE(waitUntil([&] { return container->settings().state().hideDeviceTypes == 0b0001; }));
    EXPECT_TRUE(menu->property("visible").toBool());
    EXPECT_TRUE(entry(0)->property("hidden").toBool()) << "the entry redraws at once";

    click(entry(3)); // windows
    ASSERT_TRUE(waitUntil([&] { return container->settings().state().hideDeviceTypes == 0b1001; }));
    EXPECT_TRUE(menu->property("visible").toBool());
    EXPECT_EQ(model->hiddenDeviceTypes(), (QList<int>{0, 3}));

    click(entry(0)); // android shown again
    ASSERT_TRUE(waitUntil([&] { return container->settings().state().hideDeviceTypes == 0b1000; }));
    EXPECT_TRUE(menu->property("visible").toBool());
}

// A tap on an address switches every card, and the placeholder, between "#last" and the full address.
TEST_F(ClipboardTabQmlTest, AddressTapTogglesShortenIpForEveryCard)
{
    setDevices({device("192.168.7.21", "a"), device("192.168.7.34", "b")}, true);
    addFavorite("b", true);
    show();
    const auto addresses = [&] {
        QStringList texts;
        for (auto* t : all("deviceAddressText"))
            texts << t->property("text").toString();
        texts.sort();
        return texts;
    };
    EXPECT_EQ(addresses(), (QStringList{"192.168.7.21", "192.168.7.34"}));
    auto taps = all("deviceAddressTap");
    ASSERT_EQ(taps.size(), 3); // two cards and the placeholder's (disabled)
    QQuickItem* cardTap = nullptr;
    for (auto* tap : taps)
        if (tap->property("enabled").toBool()) cardTap = tap;
    ASSERT_TRUE(cardTap);
    click(cardTap);
    ASSERT_TRUE(waitUntil([&] { return container->settings().state().shortenIp; }));
    EXPECT_EQ(addresses(), (QStringList{"#21", "#34"}));
    click(cardTap);
    ASSERT_TRUE(waitUntil([&] { return !container->settings().state().shortenIp; }));
    EXPECT_EQ(addresses(), (QStringList{"192.168.7.21", "192.168.7.34"}));
}

// A device named with markup shows its name literally, and nothing is fetched.
TEST_F(ClipboardTabQmlTest, MarkupNameShowsLiterallyAndLoadsNothing)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        while (listener.nextPendingConnection())
            ++connections;
    });
    const QString alias = QStringLiteral("<img src=\"http://127.0.0.1:%1/x\">").arg(listener.serverPort());
    setDevices({device("10.0.0.2", "a", alias)});
    show();
    (void)window.grabWindow();
    const auto names = all("marqueeText");
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names.first()->property("text").toString(), QChar(0x2068) + alias + QChar(0x2069) + " *");
    EXPECT_EQ(names.first()->property("textFormat").toInt(), 0 /* Text.PlainText */);
    drainEvents(20);
    (void)window.grabWindow();
    drainEvents(20);
    EXPECT_EQ(connections, 0);
}

// The first devices found: the placeholder goes at once. A scan starting while devices are listed
// slides it in over 350 ms.
TEST_F(ClipboardTabQmlTest, PlaceholderSwitchesAtOnceFromEmptyAndSlidesWhileListed)
{
    show();
    auto* slot = find("devicePlaceholderSlot");
    ASSERT_TRUE(slot);
    const double full = find("device-placeholder")->implicitHeight();
    EXPECT_GT(full, 100);
    EXPECT_DOUBLE_EQ(slot->height(), full);

    setDevices({device("10.0.0.2", "a"), device("10.0.0.3", "b")});
    EXPECT_DOUBLE_EQ(slot->height(), 0.0) << "0 → 2 without animation";
    EXPECT_TRUE(waitUntil([&] { return all("deviceCard").size() == 2; }));
    drainEvents();

    setScanning(true);
    EXPECT_LT(slot->height(), full) << "the slide has only begun";
    ASSERT_TRUE(waitUntil([&] { return slot->height() > 0 && slot->height() < full; }));
    ASSERT_TRUE(waitUntil([&] { return slot->height() == full; }));

    setDevices({}, true);
    EXPECT_DOUBLE_EQ(slot->height(), full);
    setDevices({}, false);
    EXPECT_DOUBLE_EQ(slot->height(), full) << "empty: the placeholder stays";
}

// The cards' buttons: Copy and Paste on a paired device, Pair devices (which runs Copy) otherwise.
TEST_F(ClipboardTabQmlTest, CardButtonsReachTheOperations)
{
    setDevices({device("10.0.0.2", "a"), device("10.0.0.3", "b")});
    addFavorite("b", true, "Paired B");
    show();
    auto cards = all("deviceCard");
    ASSERT_EQ(cards.size(), 2);
    // Favourites first: the paired card leads.
    auto* paired = cards[0]->mapToScene({0, 0}).y() < cards[1]->mapToScene({0, 0}).y() ? cards[0] : cards[1];
    auto* unpaired = paired == cards[0] ? cards[1] : cards[0];
    EXPECT_EQ(paired->property("name").toString(), "\u2068Paired B\u2069");
    EXPECT_EQ(unpaired->property("name").toString(), "\u2068Peer 10.0.0.2\u2069 *");

    click(child(paired, "copyButton"));
    click(child(paired, "pasteButton"));
    auto* pair = child(unpaired, "pairButton");
    ASSERT_TRUE(pair && pair->isVisible());
    EXPECT_FALSE(child(unpaired, "copyButton")->isVisible());
    click(pair);
    EXPECT_EQ(copies, (QStringList{"10.0.0.3", "10.0.0.2"}));
    EXPECT_EQ(pastes, QStringList{"10.0.0.3"});
}

// The progress slot: the icon without a transfer; the ring (indeterminate at 0) and a number capped at 99.
TEST_F(ClipboardTabQmlTest, ProgressButtonShowsRingAndCappedNumber)
{
    setDevices({device("10.0.0.3", "b")});
    addFavorite("b", true);
    show();
    ASSERT_EQ(all("deviceCard").size(), 1);
    auto* paste = child(all("deviceCard").first(), "pasteButton");
    ASSERT_TRUE(paste);
    auto* percent = child(paste, "progressPercent");
    auto* ring = child(paste, "actionProgress");
    ASSERT_TRUE(percent && ring);
    EXPECT_FALSE(ring->isVisible());

    SendSessionState push;
    push.sessionId = "s1";
    push.target = device("10.0.0.3", "b");
    SendingFile file;
    file.file.id = "f";
    file.file.size = 1000;
    file.token = "t";
    push.files.insertOrAssign("f", file);
    SendSessions sessions;
    sessions.insertOrAssign("s1", push);
    container->sendSessions().setState(sessions);
    ASSERT_TRUE(waitUntil([&] { return ring->isVisible(); }));
    EXPECT_FALSE(percent->isVisible()) << "nothing moved: the ring turns without a number";
    container->transferProgress().setProgress("s1", "f", 0.423);
    EXPECT_TRUE(percent->isVisible());
    EXPECT_EQ(percent->property("text").toString(), "42");
    container->transferProgress().setProgress("s1", "f", 1.0);
    EXPECT_EQ(percent->property("text").toString(), "99");
    container->sendSessions().setState({});
    ASSERT_TRUE(waitUntil([&] { return !ring->isVisible(); }));
}

// The other devices open under the arrow with the hint and the help link.
TEST_F(ClipboardTabQmlTest, OtherDevicesOpenWithHintAndHelp)
{
    setDevices({device("10.0.0.2", "a", {}, DeviceType::android)});
    runTask(container->settings().setHiddenDeviceTypes({DeviceType::android}));
    show();
    EXPECT_TRUE(all("deviceCard").isEmpty());
    click(find("otherDevicesExpander"));
    EXPECT_TRUE(model->otherDevicesExpanded());
    EXPECT_TRUE(waitUntil([&] { return all("deviceCard").size() == 1; }));
    auto* help = find("needHelpButton");
    ASSERT_TRUE(help && help->isVisible());
    click(help);
    EXPECT_EQ(opened, QList<QUrl>{ClipboardTabViewModel::defaultHelpUrl()});
}

// Pulled down at its top edge and let go, the list refreshes and the ring spins until the refresh
// ends; the same drag further down the list only scrolls it.
TEST_F(ClipboardTabQmlTest, PullAtTheTopEdgeRefreshes)
{
    std::vector<Device> devices;
    for (int i = 0; i < 30; ++i)
        devices.push_back(device(QStringLiteral("10.0.1.%1").arg(i + 1), QString::number(i)));
    setDevices(devices);
    show(600, 700);
    auto* list = find("clipboardList");
    auto* ring = find("pullIndicator");
    ASSERT_TRUE(list && ring);
    const auto drag = [&] {
        const QPoint from = scene.centreOf(list) - QPoint(0, 150);
        QTest::mousePress(&window, Qt::LeftButton, {}, from);
        for (int dy = 10; dy <= 300; dy += 10)
            QTest::mouseMove(&window, from + QPoint(0, dy), 16);
        QTest::mouseRelease(&window, Qt::LeftButton, {}, from + QPoint(0, 300), 16);
    };

    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    drainEvents();
    drag();
    drainEvents();
    EXPECT_EQ(forcedScans, 0) << "not at the top edge";
    EXPECT_FALSE(model->refreshing());

    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    ASSERT_TRUE(waitUntil([&] { return list->property("atYBeginning").toBool(); }));
    drag();
    ASSERT_TRUE(waitUntil([&] { return model->refreshing(); }));
    EXPECT_EQ(forcedScans, 1);
    EXPECT_EQ(clipboardReads, 1);
    ASSERT_TRUE(waitUntil([&] { return !list->property("moving").toBool(); }));
    EXPECT_TRUE(ring->isVisible()) << "the ring spins while the refresh runs";
    clipboardGate.answer(true);
    scanGate.answer(true);
    ASSERT_TRUE(waitUntil([&] { return !model->refreshing(); }));
    EXPECT_FALSE(ring->isVisible());
}

// A few hundred devices: the list makes only the cards in and near its view, also while more arrive;
// far below, the expander opens the other devices with their hint, and the list then scrolls to its
// real end.
TEST_F(ClipboardTabQmlTest, HundredsOfDevicesMakeOnlyTheCardsInView)
{
    std::vector<Device> devices;
    const auto ipOf = [](int i) { return QStringLiteral("10.7.%1.%2").arg(i / 200).arg(i % 200 + 1); };
    for (int i = 0; i < 300; ++i)
        devices.push_back(device(ipOf(i), QString::number(i)));
    for (int i = 300; i < 320; ++i)
        devices.push_back(device(ipOf(i), QString::number(i), {}, DeviceType::android));
    runTask(container->settings().setHiddenDeviceTypes({DeviceType::android}));
    setDevices(devices);
    show(600, 900);
    ASSERT_EQ(model->visibleDevices()->count(), 300);
    auto* list = find("clipboardList");
    ASSERT_TRUE(list);
    // What a window of 900 px holds, with the list's cache: far fewer than the devices.
    const auto made = [&] { return scene.findAll("deviceCard").size(); };
    ASSERT_TRUE(waitUntil([&] { return made() > 0; }));
    EXPECT_LT(made(), 20);
    EXPECT_TRUE(find("clipboardCardSlot") && find("nearbyDevicesHeader"));

    for (int i = 320; i < 400; ++i) {
        devices.push_back(device(ipOf(i), QString::number(i)));
        setDevices(devices);
    }
    drainEvents();
    EXPECT_EQ(model->visibleDevices()->count(), 380);
    EXPECT_LT(made(), 20) << "arrivals below the view make no cards";

    // Down to the expander.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(waitUntil([&] { return find("otherDevicesExpander") && find("otherDevicesExpander")->isVisible(); }));
    EXPECT_LT(made(), 20);
    auto* hint = find("otherDevicesHint");
    EXPECT_FALSE(hint && hint->isVisible());
    click(find("otherDevicesExpander"));
    ASSERT_TRUE(model->otherDevicesExpanded());
    ASSERT_TRUE(waitUntil([&] { return find("otherDevicesHint") && find("otherDevicesHint")->isVisible(); }));
    ASSERT_TRUE(find("needHelpButton"));

    // 200 ms later the list scrolls to its end, where the help link shows in full.
    const double before = list->property("contentY").toDouble();
    time.advance(Millis(200));
    const auto atEnd = [&] {
        return list->property("atYEnd").toBool() && !list->property("moving").toBool() &&
               qFuzzyCompare(list->property("contentY").toDouble(), list->property("endY").toDouble());
    };
    ASSERT_TRUE(waitUntil(atEnd));
    EXPECT_GT(list->property("contentY").toDouble(), before);
    auto* help = find("needHelpButton");
    const QRectF shown = help->mapRectToItem(list, QRectF(0, 0, help->width(), help->height()));
    EXPECT_GE(shown.top(), 0.0);
    EXPECT_NEAR(shown.bottom() + 16, list->height(), 1.0) << "the real end: the help link, then its 16 px gap";
    EXPECT_LT(made(), 20) << "the other devices are made only in view too";
    EXPECT_GT(all("deviceCard").size(), 0);
}

// In the wide layout the list keeps 8 px below its end: the scroll to the end shows them too.
TEST_F(ClipboardTabQmlTest, WideListScrollsToItsEndWithTheBottomPadding)
{
    std::vector<Device> devices;
    for (int i = 0; i < 10; ++i)
        devices.push_back(device(QStringLiteral("10.0.2.%1").arg(i + 1), QString::number(i)));
    for (int i = 10; i < 13; ++i)
        devices.push_back(device(QStringLiteral("10.0.2.%1").arg(i + 1), QString::number(i), {}, DeviceType::android));
    runTask(container->settings().setHiddenDeviceTypes({DeviceType::android}));
    setDevices(devices);
    show(1000, 700);
    auto* list = find("clipboardList");
    ASSERT_TRUE(list);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(waitUntil([&] { return find("otherDevicesExpander") && find("otherDevicesExpander")->isVisible(); }));
    click(find("otherDevicesExpander"));
    time.advance(Millis(200));
    ASSERT_TRUE(waitUntil([&] {
        return list->property("atYEnd").toBool() && !list->property("moving").toBool() &&
               qFuzzyCompare(list->property("contentY").toDouble(), list->property("endY").toDouble());
    }));
    auto* help = find("needHelpButton");
    ASSERT_TRUE(help);
    const QRectF shown = help->mapRectToItem(list, QRectF(0, 0, help->width(), help->height()));
    EXPECT_NEAR(shown.bottom() + 16 + 8, list->height(), 1.0);
}

} // namespace
} // namespace loomtide::test
