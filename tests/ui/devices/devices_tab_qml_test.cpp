#include "../dialogs/dialog_scene.h"
#include "../pairing/pairing_test_support.h"
#include "run_task.h"

#include "core/util/peer_name.h"
#include "ui/pages/devices/devices_tab_model.h"
#include "ui/pages/pairing/add_device_lookup.h"

#include <QPointer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

// An item by name among the visual children too (a view's rows have no object parent).
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

DevicesTabModel::Services memoryServices(MemoryFavorites& favorites, QStringList& asked)
{
    DevicesTabModel::Services s;
    s.favorites = &favorites.notifier;
    s.ownDevice = [] { return device(QStringLiteral("Me"), QStringLiteral("10.0.0.2")); };
    s.confirm = [&asked](QString title, QString) -> QCoro::Task<std::optional<bool>> {
        asked << title;
        co_return true;
    };
    s.tabShown = [] { return true; };
    return s;
}

// The tab lists the favourites by name as written; a drag by the handle of the first row to below
// the last stores the new order; the delete button asks before it unpairs.
TEST(DevicesTabQmlTest, ListDragAndUnpair)
{
    std::vector<FavoriteDevice> list{favorite(QStringLiteral("<b>A</b>")), favorite(QStringLiteral("B")),
                                     favorite(QStringLiteral("C"))};
    MemoryFavorites favorites(list);
    QStringList asked;
    DevicesTabModel model(memoryServices(favorites, asked));
    DialogScene scene(
        "Item { implicitWidth: 600; implicitHeight: 560; DevicesTab { anchors.fill: parent; model: tabModel } }", 600,
        {{QStringLiteral("tabModel"), QVariant::fromValue(&model)}});
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    QQuickItem* emptyView = scene.find("devicesEmptyView");
    ASSERT_TRUE(emptyView);
    EXPECT_FALSE(emptyView->isVisible());

    QQuickItem* first = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (first = findItem(scene.root.get(), QStringLiteral("favoriteRow0"))) != nullptr; }));
    auto* name = findItem(first, QStringLiteral("favoriteName"));
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("\u2068<b>A</b>\u2069"));
    EXPECT_EQ(name->property("textFormat").toInt(), Qt::PlainText);

    // Press the handle and move in small steps past the last row's middle.
    auto* handle = findItem(first, QStringLiteral("dragHandle"));
    const QPoint from = scene.centreOf(handle).toPoint();
    const QPoint to = from + QPoint(0, 64 * 2 + 40);
    QTest::mousePress(&scene.window, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) {
        QTest::qWait(16);
        QTest::mouseMove(&scene.window, from + (to - from) * i / 10);
    }
    QTest::mouseRelease(&scene.window, Qt::LeftButton, {}, to);
    ASSERT_TRUE(waitUntil([&] { return favorites.names().join(QLatin1Char(',')) == QStringLiteral("B,C,<b>A</b>"); }))
        << favorites.names().join(QLatin1Char(',')).toStdString();

    QQuickItem* last = findItem(scene.root.get(), QStringLiteral("favoriteRow2"));
    ASSERT_TRUE(last);
    QTest::mouseClick(&scene.window, Qt::LeftButton, {},
                      scene.centreOf(findItem(last, QStringLiteral("unpairButton"))).toPoint());
    ASSERT_TRUE(waitUntil([&] { return favorites.notifier.state().size() == 2; }));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Delete \u2068<b>A</b>\u2069?")});
}

// A shown item by name (rows a new model replaced may linger hidden until they are deleted).
QQuickItem* findShown(QQuickItem* root, const QString& name)
{
    if (!root || !root->isVisible()) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findShown(child, name)) return found;
    return nullptr;
}

// The raised surface under a resting row (it settles there after a drop).
double elevationOf(QQuickItem* row)
{
    QQuickItem* surface = row ? findItem(row->parentItem(), QStringLiteral("liftSurface")) : nullptr;
    return surface ? surface->property("elevation").toDouble() : -1;
}

// Thirty favourites in a window that shows five: a row held near the bottom edge scrolls the list
// and lands beyond the first screen, one held near the top edge of the scrolled list reaches the
// first place. The dragged row rises to elevation 6, stays under the pointer while the list
// scrolls, and settles back to 0 where it landed, the view staying where the drop happened.
TEST(DevicesTabQmlTest, DragScrollsALongListAtItsEdges)
{
    const struct {
        int from;
        bool startAtEnd;
        // Where the pointer is held (scene y) until the row would land far enough; where it lets go
        // and where the row lands then (the first screen shows rows 0 to 4, or 25 to 29 at the end).
        int holdY;
        std::function<bool(int)> farEnough;
        int releaseY;
        std::function<bool(int)> landsWell;
    } drags[] = {
        {1, false, 392, [](int target) { return target >= 20; }, 220, [](int target) { return target >= 15; }},
        {29, true, 6, [](int target) { return target == 0; }, 6, [](int target) { return target == 0; }},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.from);
        std::vector<FavoriteDevice> list;
        QStringList expected;
        for (int i = 0; i < 30; ++i) {
            list.push_back(favorite(QStringLiteral("D%1").arg(i, 2, 10, QLatin1Char('0'))));
            expected << list.back().alias;
        }
        MemoryFavorites favorites(list);
        QStringList asked;
        DevicesTabModel model(memoryServices(favorites, asked));
        DialogScene scene(
            "Item { implicitWidth: 600; implicitHeight: 400; DevicesTab { anchors.fill: parent; model: tabModel } }",
            400, {{QStringLiteral("tabModel"), QVariant::fromValue(&model)}});
        ASSERT_TRUE(scene.root) << scene.error.toStdString();
        QQuickItem* view = scene.find("favoritesList");
        ASSERT_TRUE(view);
        ASSERT_EQ(view->height(), 400);
        if (d.startAtEnd) QMetaObject::invokeMethod(view, "positionViewAtEnd");
        const QString rowName = QStringLiteral("favoriteRow%1").arg(d.from);
        QPointer<QQuickItem> row;
        ASSERT_TRUE(waitUntil([&] { return (row = findShown(scene.root.get(), rowName)) != nullptr; }));
        const double startY = view->property("contentY").toDouble();
        EXPECT_EQ(elevationOf(row), 0);

        const QPoint from = scene.centreOf(findItem(row, QStringLiteral("dragHandle"))).toPoint();
        const QPoint hold(from.x(), d.holdY);
        QTest::mousePress(&scene.window, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 8; ++i) {
            QTest::qWait(16);
            QTest::mouseMove(&scene.window, from + (hold - from) * i / 8);
        }
        // Held still: the list scrolls by itself and the row goes with it.
        ASSERT_TRUE(waitUntil([&] { return d.farEnough(view->property("dropTarget").toInt()); }, 20000))
            << view->property("dropTarget").toInt();
        EXPECT_NE(view->property("contentY").toDouble(), startY);
        ASSERT_TRUE(row) << "the dragged row was dropped by the view";
        // The row drawn over the list while dragged rises to elevation 6.
        QQuickItem* proxy = scene.find("dragProxy");
        ASSERT_TRUE(proxy);
        EXPECT_TRUE(proxy->isVisible());
        ASSERT_TRUE(waitUntil([&] { return proxy->property("elevation").toDouble() == 6; }))
            << proxy->property("elevation").toDouble();
        EXPECT_EQ(findItem(proxy, QStringLiteral("favoriteName"))->property("text").toString(),
                  peerNameForDisplay(expected[d.from]));

        const QPoint release(from.x(), d.releaseY);
        const bool away = d.releaseY != d.holdY;
        QTest::mouseMove(&scene.window, release);
        if (away) {
            // Away from the edges the scrolling stops, with the row under the pointer.
            EXPECT_EQ(view->property("autoScrollStep").toDouble(), 0);
            EXPECT_NEAR(scene.centreOf(proxy).y(), release.y(), 1.0);
            EXPECT_NEAR(scene.centreOf(row).y(), release.y(), 1.0);
        } else {
            ASSERT_TRUE(waitUntil([&] { return view->property("atYBeginning").toBool(); }, 20000));
        }
        const double heldY = view->property("contentY").toDouble();
        const int target = view->property("dropTarget").toInt();
        ASSERT_TRUE(d.landsWell(target)) << target;
        QTest::mouseRelease(&scene.window, Qt::LeftButton, {}, release);

        expected.move(d.from, target);
        ASSERT_TRUE(waitUntil([&] { return favorites.names() == expected; }))
            << favorites.names().join(',').toStdString();
        EXPECT_EQ(view->property("contentY").toDouble(), heldY);
        QQuickItem* landed = findShown(scene.root.get(), QStringLiteral("favoriteRow%1").arg(target));
        ASSERT_TRUE(landed);
        EXPECT_EQ(findItem(landed, QStringLiteral("favoriteName"))->property("text").toString(),
                  peerNameForDisplay(expected[target]));
        if (away) {
            EXPECT_NEAR(scene.centreOf(landed).y(), release.y(), 64 / 2);
        }
        // The surface settles back on the row where it landed.
        EXPECT_GT(elevationOf(landed), 0);
        ASSERT_TRUE(waitUntil([&] { return elevationOf(landed) == 0; })) << elevationOf(landed);
        EXPECT_FALSE(findItem(landed->parentItem(), QStringLiteral("liftSurface"))->isVisible());
        EXPECT_FALSE(proxy->isVisible());
        EXPECT_EQ(proxy->property("elevation").toDouble(), 0);
        EXPECT_EQ(favorites.written.size(), 1u);

        // The next drag starts at once; dropped where it was, it leaves the order as it is.
        const QPoint again = scene.centreOf(findItem(landed, QStringLiteral("dragHandle"))).toPoint();
        QTest::mousePress(&scene.window, Qt::LeftButton, {}, again);
        EXPECT_EQ(view->property("dragIndex").toInt(), target);
        QTest::mouseRelease(&scene.window, Qt::LeftButton, {}, again);
        drainEvents();
        EXPECT_EQ(view->property("dragIndex").toInt(), -1);
        EXPECT_EQ(favorites.names(), expected);
    }
}

// Right after a list long enough to scroll is built, before it has drawn a frame, the first press
// on a handle lifts its row and a move drags it: the list neither takes the press nor scrolls.
TEST(DevicesTabQmlTest, FirstPressOnAHandleOfANewListLiftsTheRow)
{
    std::vector<FavoriteDevice> list;
    QStringList expected;
    for (int i = 0; i < 30; ++i) {
        list.push_back(favorite(QStringLiteral("D%1").arg(i, 2, 10, QLatin1Char('0'))));
        expected << list.back().alias;
    }
    MemoryFavorites favorites(list);
    QStringList asked;
    DevicesTabModel model(memoryServices(favorites, asked));
    DialogScene scene(
        "Item { implicitWidth: 600; implicitHeight: 400; DevicesTab { anchors.fill: parent; model: tabModel } }", 400,
        {{QStringLiteral("tabModel"), QVariant::fromValue(&model)}});
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    QQuickItem* view = scene.find("favoritesList");
    ASSERT_TRUE(view);
    QQuickItem* row = findShown(scene.root.get(), QStringLiteral("favoriteRow1"));
    ASSERT_TRUE(row);
    const double startY = view->property("contentY").toDouble();

    const QPoint from = scene.centreOf(findItem(row, QStringLiteral("dragHandle"))).toPoint();
    QTest::mousePress(&scene.window, Qt::LeftButton, {}, from);
    EXPECT_EQ(view->property("dragIndex").toInt(), 1);
    for (int i = 1; i <= 6; ++i) {
        QTest::qWait(16);
        QTest::mouseMove(&scene.window, from + QPoint(0, 20 * i));
    }
    EXPECT_EQ(view->property("dragIndex").toInt(), 1);
    EXPECT_EQ(view->property("contentY").toDouble(), startY);
    QTest::mouseRelease(&scene.window, Qt::LeftButton, {}, from + QPoint(0, 120));
    expected.move(1, 2);
    ASSERT_TRUE(waitUntil([&] { return favorites.names() == expected; })) << favorites.names().join(',').toStdString();
}

// Without favourites: the card with this device's name and the hint.
TEST(DevicesTabQmlTest, EmptyState)
{
    MemoryFavorites favorites;
    QStringList asked;
    DevicesTabModel model(memoryServices(favorites, asked));
    DialogScene scene(
        "Item { implicitWidth: 420; implicitHeight: 560; DevicesTab { anchors.fill: parent; model: tabModel } }", 600,
        {{QStringLiteral("tabModel"), QVariant::fromValue(&model)}});
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    EXPECT_TRUE(scene.find("devicesEmptyView")->isVisible());
    EXPECT_FALSE(scene.find("favoritesList")->isVisible());
    EXPECT_EQ(scene.find("emptyHint")->property("text").toString(), QStringLiteral("No paired devices"));
    EXPECT_EQ(findItem(scene.root.get(), QStringLiteral("ownAlias"))->property("text").toString(),
              QStringLiteral("Me"));

    // The first pairing replaces the hint with the list.
    runTask(favorites.notifier.dispatch(UpsertFavoriteAction{favorite(QStringLiteral("B"))}));
    EXPECT_FALSE(scene.find("devicesEmptyView")->isVisible());
    EXPECT_TRUE(scene.find("favoritesList")->isVisible());
}

// The look-up dialog: Enter submits the field as typed; a failure shows its line and keeps it.
TEST(AddDeviceDialogQmlTest, EnterSubmitsAndFailureShows)
{
    QStringList asked;
    PairingServices services;
    services.port = [] { return 41282; };
    services.requestInfo = [&asked](QString host, int port) -> QCoro::Task<std::optional<Device>> {
        asked << QStringLiteral("%1:%2").arg(host).arg(port);
        co_return std::nullopt;
    };
    AddDeviceLookup lookup(services);
    DialogScene scene("AddDeviceDialog { lookup: testLookup }", 600,
                      {{QStringLiteral("testLookup"), QVariant::fromValue(&lookup)}});
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    EXPECT_EQ(scene.find("portNote")->property("text").toString(),
              QStringLiteral("The port is optional. The default is 41282."));
    QQuickItem* failed = scene.find("failedLine");
    EXPECT_FALSE(failed->isVisible());
    QQuickItem* field = scene.find("addressField");
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));

    QTest::keyClick(&scene.window, Qt::Key_Return);
    EXPECT_TRUE(asked.isEmpty());
    for (const char c : std::string("10.0.0.5:5000"))
        QTest::keyClick(&scene.window, c);
    QTest::keyClick(&scene.window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return lookup.failed(); }));
    EXPECT_EQ(asked, QStringList{QStringLiteral("10.0.0.5:5000")});
    EXPECT_TRUE(failed->isVisible());
    EXPECT_EQ(scene.popped->count(), 0);
}

} // namespace
} // namespace loomtide::test
