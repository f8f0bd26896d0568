#include "../dialogs/dialog_scene.h"
#include "../pairing/pairing_test_support.h"
#include "run_task.h"

#include "ui/pages/devices/devices_tab_model.h"
#include "ui/pages/pairing/add_device_lookup.h"

#include <QTest>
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
