#include "window_fixture.h"

#include "core/model/favorite_device.h"
#include "ui/dialogs/dialog_routes.h"

namespace loomtide::test {
namespace {

using NavigatorTest = WindowTest;

// After the first frame the start route has replaced itself: going back from the home page finds
// no empty start page, and Escape there closes nothing.
TEST_F(NavigatorTest, StartRouteGivesWayToTheHomePage)
{
    EXPECT_EQ(navigator().depth(), 1);
    // The home page shows its first tab, the clipboard with its nearby devices.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("nearbyDevicesTitle")) != nullptr; }));
    EXPECT_EQ(find(QStringLiteral("nearbyDevicesTitle"))->property("text").toString(),
              QStringLiteral("Nearby devices"));
    EXPECT_TRUE(find(QStringLiteral("clipboardCardSlot")));
    EXPECT_TRUE(ui->navigatorContext().has_value());

    pressEscape();
    EXPECT_FALSE(navigator().back());
    EXPECT_EQ(navigator().routeNames(), QStringList{QStringLiteral("WelcomeGate")});
}

// A page pushed with the fade transition fades in, and the value it pops with reaches the caller.
TEST_F(NavigatorTest, FadePushThenPopHandsTheResult)
{
    PendingResult result =
        collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml")), {}, PageTransition::fade));
    ASSERT_EQ(navigator().depth(), 2);
    EXPECT_EQ(host()->property("activeTransition").toString(), QStringLiteral("fade"));
    auto* stack = find(QStringLiteral("pageStack"));
    auto* entering = stack->property("currentItem").value<QQuickItem*>();
    ASSERT_TRUE(entering);
    ASSERT_TRUE(waitUntil([&] { return entering->opacity() > 0 && entering->opacity() < 1; }));
    ASSERT_TRUE(settled());
    EXPECT_DOUBLE_EQ(entering->opacity(), 1.0);
    EXPECT_EQ(topPage()->objectName(), QStringLiteral("testPage"));
    EXPECT_FALSE(result->has_value());

    click(find(QStringLiteral("popButton")));
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    ASSERT_TRUE(result->value().has_value());
    EXPECT_EQ(result->value()->toInt(), 42);
    EXPECT_EQ(navigator().depth(), 1);
    // It leaves the way it came: fading out.
    ASSERT_TRUE(waitUntil([&] { return entering->opacity() < 1; }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(navigator().routeNames(), QStringList{QStringLiteral("WelcomeGate")});
}

TEST_F(NavigatorTest, PagesUseTheDefaultTransitionAndNoneShowsAtOnce)
{
    const PageTransition before = Navigator::defaultPageTransition();
    Navigator::setDefaultPageTransition(PageTransition::slide);
    PendingResult slid = collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml"))));
    EXPECT_EQ(host()->property("activeTransition").toString(), QStringLiteral("slide"));
    ASSERT_TRUE(settled());
    Navigator::setDefaultPageTransition(before);

    PendingResult instant =
        collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml")), {}, PageTransition::none));
    EXPECT_FALSE(host()->property("busy").toBool());
    EXPECT_EQ(navigator().depth(), 3);

    navigator().popPage(QStringLiteral("second"));
    navigator().popPage();
    ASSERT_TRUE(waitUntil([&] { return instant->has_value() && slid->has_value(); }));
    EXPECT_EQ(instant->value(), QVariant(QStringLiteral("second")));
    // A pop without a value completes with nothing.
    EXPECT_FALSE(slid->value().has_value());
    ASSERT_TRUE(settled());
}

// One Escape over an open dialog closes the dialog only; the next one closes the page below it.
TEST_F(NavigatorTest, EscapeWithADialogOpenClosesOnlyTheDialog)
{
    PendingResult page =
        collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml")), {}, PageTransition::none));
    PendingResult dialog = collect(navigator().showDialog(testQml(QStringLiteral("TestDialog.qml"))));
    ASSERT_TRUE(waitUntil(
        [&] { return find(QStringLiteral("testDialog")) && find(QStringLiteral("testDialog"))->isVisible(); }));
    EXPECT_EQ(navigator().topKind(), QStringLiteral("dialog"));

    pressEscape();
    ASSERT_TRUE(waitUntil([&] { return dialog->has_value(); }));
    EXPECT_FALSE(dialog->value().has_value());
    drainEvents();
    EXPECT_EQ(navigator().depth(), 2);
    EXPECT_FALSE(page->has_value());
    ASSERT_TRUE(waitUntil([&] { return host()->property("popupCount").toInt() == 0; }));

    pressEscape();
    ASSERT_TRUE(waitUntil([&] { return page->has_value(); }));
    EXPECT_FALSE(page->value().has_value());
    EXPECT_EQ(navigator().depth(), 1);
}

TEST_F(NavigatorTest, DialogButtonPopsWithItsValueAndTheBarrierWithNothing)
{
    PendingResult first = collect(navigator().showDialog(testQml(QStringLiteral("TestDialog.qml"))));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("okButton")) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("okButton"))->isVisible(); }));
    click(find(QStringLiteral("okButton")));
    ASSERT_TRUE(waitUntil([&] { return first->has_value(); }));
    EXPECT_EQ(first->value(), QVariant(QStringLiteral("ok")));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("testDialog")) == nullptr; }));

    PendingResult second = collect(navigator().showDialog(testQml(QStringLiteral("TestDialog.qml"))));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("testDialog")) != nullptr; }));
    QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(waitUntil([&] { return second->has_value(); }));
    EXPECT_FALSE(second->value().has_value());
    EXPECT_EQ(navigator().depth(), 1);
}

// Routes stack in the order they were opened, whatever their kind: a page pushed while a dialog is
// open lies above it and takes the clicks; the dialog under it neither takes clicks nor, when it
// answers, closes the page. Closing the page shows the dialog again, and its answer closes only itself.
TEST_F(NavigatorTest, APagePushedOverADialogLiesAboveItAndTheDialogClosesOnlyItself)
{
    PendingResult below =
        collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml")), {}, PageTransition::none));
    const DialogRoute confirm = confirmDialogRoute(QStringLiteral("Delete?"));
    PendingResult dialog = collect(navigator().showDialog(confirm.source, confirm.properties));
    ASSERT_TRUE(
        waitUntil([&] { return find(QStringLiteral("okButton")) && find(QStringLiteral("okButton"))->isVisible(); }));
    ASSERT_TRUE(settled());
    auto* ok = find(QStringLiteral("okButton"));
    const QPoint okAt = centreOf(ok);

    PendingResult page =
        collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml")),
                                     {{QStringLiteral("label"), QStringLiteral("over")}}, PageTransition::fade));
    ASSERT_TRUE(settled());
    EXPECT_EQ(navigator().routeNames(), (QStringList{QStringLiteral("WelcomeGate"), QStringLiteral("TestPage"),
                                                     QStringLiteral("ConfirmDialog"), QStringLiteral("TestPage")}));
    EXPECT_EQ(navigator().topKind(), QStringLiteral("page"));

    // The dialog's OK lies under the page: a click there reaches the page, not the dialog.
    QTest::mouseClick(window(), Qt::LeftButton, {}, okAt);
    drainEvents();
    EXPECT_FALSE(dialog->has_value());
    EXPECT_FALSE(page->has_value());
    EXPECT_EQ(navigator().depth(), 4);

    // The dialog answers on its own (a look-up that ends): only the dialog closes, the page stays on top.
    QObject* confirmDialog = nullptr;
    for (QObject* o = ok; o; o = o->parent())
        if (o->metaObject()->indexOfSignal("popped(QVariant)") >= 0) {
            confirmDialog = o;
            break;
        }
    ASSERT_TRUE(confirmDialog);
    PendingResult second = collect(navigator().showDialog(confirm.source, confirm.properties));
    ASSERT_TRUE(settled());
    PendingResult top =
        collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml")), {}, PageTransition::none));
    ASSERT_TRUE(settled());
    QMetaObject::invokeMethod(confirmDialog, "pop", Q_ARG(QVariant, QVariant(true)));
    ASSERT_TRUE(waitUntil([&] { return dialog->has_value(); }));
    ASSERT_TRUE(dialog->value().has_value());
    EXPECT_TRUE(dialog->value()->toBool());
    drainEvents();
    EXPECT_FALSE(page->has_value());
    EXPECT_FALSE(second->has_value());
    EXPECT_FALSE(top->has_value());
    EXPECT_EQ(navigator().routeNames(),
              (QStringList{QStringLiteral("WelcomeGate"), QStringLiteral("TestPage"), QStringLiteral("TestPage"),
                           QStringLiteral("ConfirmDialog"), QStringLiteral("TestPage")}));

    // Escape closes the top page, then the second dialog; the page over the first one is on top again.
    pressEscape();
    ASSERT_TRUE(waitUntil([&] { return top->has_value(); }));
    ASSERT_TRUE(settled());
    pressEscape();
    ASSERT_TRUE(waitUntil([&] { return second->has_value(); }));
    EXPECT_FALSE(second->value().has_value());
    ASSERT_TRUE(waitUntil([&] { return host()->property("popupCount").toInt() == 1; }));
    ASSERT_TRUE(settled());

    // The page over the dialog takes clicks: its own button closes it with its value.
    QQuickItem* overPage = nullptr;
    for (auto* label : window()->findChildren<QQuickItem*>(QStringLiteral("testPageLabel")))
        if (label->property("text").toString() == QLatin1String("over")) overPage = label->parentItem();
    ASSERT_TRUE(overPage);
    click(overPage->findChild<QQuickItem*>(QStringLiteral("popButton")));
    ASSERT_TRUE(waitUntil([&] { return page->has_value(); }));
    ASSERT_TRUE(page->value().has_value());
    EXPECT_EQ(page->value()->toInt(), 42);
    EXPECT_FALSE(below->has_value());
    EXPECT_EQ(navigator().routeNames(), (QStringList{QStringLiteral("WelcomeGate"), QStringLiteral("TestPage")}));
    ASSERT_TRUE(settled());
    EXPECT_EQ(host()->property("popupCount").toInt(), 0);
}

// The same with a real dialog revealed again: after the page over it closes, the dialog's own OK,
// clicked, closes the dialog and nothing below it.
TEST_F(NavigatorTest, ClosingAPageOverADialogRevealsTheDialogWhoseAnswerClosesOnlyItself)
{
    PendingResult below =
        collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml")), {}, PageTransition::none));
    const DialogRoute confirm = confirmDialogRoute(QStringLiteral("Delete?"));
    PendingResult dialog = collect(navigator().showDialog(confirm.source, confirm.properties));
    ASSERT_TRUE(settled());
    PendingResult page =
        collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml")),
                                     {{QStringLiteral("label"), QStringLiteral("over")}}, PageTransition::slide));
    ASSERT_TRUE(settled());

    // The page slid in above the dialog and covers it: its button is the one under the pointer.
    QQuickItem* overPage = nullptr;
    for (auto* label : window()->findChildren<QQuickItem*>(QStringLiteral("testPageLabel")))
        if (label->property("text").toString() == QLatin1String("over")) overPage = label->parentItem();
    ASSERT_TRUE(overPage);
    EXPECT_DOUBLE_EQ(overPage->mapToScene(QPointF(0, 0)).x(), 0.0);
    click(overPage->findChild<QQuickItem*>(QStringLiteral("popButton")));
    ASSERT_TRUE(waitUntil([&] { return page->has_value(); }));
    EXPECT_EQ(page->value()->toInt(), 42);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(
        waitUntil([&] { return window()->findChildren<QQuickItem*>(QStringLiteral("testPageLabel")).size() == 1; }));
    EXPECT_FALSE(dialog->has_value());

    auto* ok = find(QStringLiteral("okButton"));
    ASSERT_TRUE(ok && ok->isVisible());
    // The offscreen window can drop the first click after a popup closed: move there first.
    QTest::mouseMove(window(), centreOf(ok));
    click(ok);
    ASSERT_TRUE(waitUntil([&] { return dialog->has_value(); }));
    ASSERT_TRUE(dialog->value().has_value());
    EXPECT_TRUE(dialog->value()->toBool());
    drainEvents();
    EXPECT_FALSE(below->has_value());
    EXPECT_EQ(navigator().routeNames(), (QStringList{QStringLiteral("WelcomeGate"), QStringLiteral("TestPage")}));
}

// A page pushed while a sheet is open also lies above it; the sheet's barrier is out of reach.
TEST_F(NavigatorTest, APagePushedOverASheetLiesAboveIt)
{
    PendingResult sheet = collect(navigator().showAppSheet(testQml(QStringLiteral("TestSheet.qml"))));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("testSheet")) != nullptr; }));
    ASSERT_TRUE(settled());
    PendingResult page =
        collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml")), {}, PageTransition::standard));
    ASSERT_TRUE(settled());
    // A click where the sheet's barrier was closes nothing: the page is there.
    QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(window()->width() / 2, 20));
    drainEvents();
    EXPECT_FALSE(sheet->has_value());
    click(find(QStringLiteral("popButton")));
    ASSERT_TRUE(waitUntil([&] { return page->has_value(); }));
    EXPECT_EQ(page->value()->toInt(), 42);
    EXPECT_FALSE(sheet->has_value());
    EXPECT_EQ(navigator().topKind(), QStringLiteral("sheet"));
}

// Dragging a slid-in page back from the leading edge closes it with nothing; a short drag lets it
// spring back and stay.
TEST_F(NavigatorTest, DragBackFromTheLeadingEdgeCompletesWithNothing)
{
    PendingResult page =
        collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml")), {}, PageTransition::slide));
    ASSERT_TRUE(settled());
    const int w = window()->width();
    const int y = window()->height() / 2;

    // Slowly: a quick flick would close the page however short it is.
    drag(QPoint(4, y), QPoint(w / 5, y), 40);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(page->has_value());
    EXPECT_EQ(navigator().depth(), 2);
    auto* stack = find(QStringLiteral("pageStack"));
    EXPECT_DOUBLE_EQ(stack->property("currentItem").value<QQuickItem*>()->x(), 0.0);

    drag(QPoint(4, y), QPoint(w * 3 / 4, y));
    ASSERT_TRUE(waitUntil([&] { return page->has_value(); }));
    EXPECT_FALSE(page->value().has_value());
    ASSERT_TRUE(settled());
    EXPECT_EQ(navigator().depth(), 1);
    auto* home = stack->property("currentItem").value<QQuickItem*>();
    EXPECT_DOUBLE_EQ(home->x(), 0.0);
    EXPECT_DOUBLE_EQ(home->property("dim").toDouble(), 0.0);
}

// A fade page cannot be dragged back: the edge belongs to the page's own content.
TEST_F(NavigatorTest, OnlySlidPagesDragBack)
{
    PendingResult page =
        collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml")), {}, PageTransition::fade));
    ASSERT_TRUE(settled());
    const int y = window()->height() / 2;
    drag(QPoint(4, y), QPoint(window()->width() * 3 / 4, y));
    ASSERT_TRUE(settled());
    drainEvents();
    EXPECT_FALSE(page->has_value());
    EXPECT_EQ(navigator().depth(), 2);
}

// A sheet is at most 9/16 of the window high; the barrier and a drag down close it with nothing.
TEST_F(NavigatorTest, SheetIsLimitedAndClosesByBarrierAndDrag)
{
    PendingResult tall = collect(
        navigator().showAppSheet(testQml(QStringLiteral("TestSheet.qml")), {{QStringLiteral("wantedHeight"), 2000}}));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("testSheet")) != nullptr; }));
    auto* sheet = find(QStringLiteral("testSheet"));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(
        waitUntil([&] { return sheet->mapToScene(QPointF(0, sheet->height())).y() <= window()->height() + 0.5; }));
    EXPECT_NEAR(sheet->height(), window()->height() * 9.0 / 16.0, 0.5);
    EXPECT_LE(sheet->width(), 640.0);

    QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(window()->width() / 2, 20));
    ASSERT_TRUE(waitUntil([&] { return tall->has_value(); }));
    EXPECT_FALSE(tall->value().has_value());
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("testSheet")) == nullptr; }));

    PendingResult dragged = collect(navigator().showAppSheet(testQml(QStringLiteral("TestSheet.qml"))));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("testSheet")) != nullptr; }));
    auto* small = find(QStringLiteral("testSheet"));
    ASSERT_TRUE(waitUntil(
        [&] { return std::abs(small->mapToScene(QPointF(0, small->height())).y() - window()->height()) < 0.5; }));
    EXPECT_DOUBLE_EQ(small->height(), 200.0);
    const QPoint start = small->mapToScene(QPointF(small->width() / 2, 20)).toPoint();
    drag(start, start + QPoint(0, 150));
    ASSERT_TRUE(waitUntil([&] { return dragged->has_value(); }));
    EXPECT_FALSE(dragged->value().has_value());
    EXPECT_EQ(navigator().depth(), 1);
}

// Closing everything above the first route: a pairing request page stays when asked to, with the
// routes below it, and goes when not.
TEST_F(NavigatorTest, PopToFirstRouteKeepsAPairingRequestPageWhenAsked)
{
    PendingResult below =
        collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml")), {}, PageTransition::none));
    PendingResult pairing =
        collect(navigator().pushPage(testQml(QStringLiteral("PairingRequestPage.qml")), {}, PageTransition::fade));
    PendingResult above =
        collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml")), {}, PageTransition::slide));
    PendingResult dialog = collect(navigator().showDialog(testQml(QStringLiteral("TestDialog.qml"))));
    ASSERT_TRUE(settled());

    ui->popToFirstRoute(true);
    ASSERT_TRUE(waitUntil([&] { return above->has_value() && dialog->has_value(); }));
    EXPECT_EQ(navigator().routeNames(), (QStringList{QStringLiteral("WelcomeGate"), QStringLiteral("TestPage"),
                                                     QStringLiteral("PairingRequestPage")}));
    ASSERT_TRUE(settled());
    EXPECT_EQ(topPage()->objectName(), QStringLiteral("pairingRequestPage"));
    EXPECT_FALSE(pairing->has_value());

    ui->popToFirstRoute(false);
    ASSERT_TRUE(waitUntil([&] { return pairing->has_value() && below->has_value(); }));
    EXPECT_FALSE(pairing->value().has_value());
    EXPECT_FALSE(below->value().has_value());
    EXPECT_EQ(navigator().routeNames(), QStringList{QStringLiteral("WelcomeGate")});
    ASSERT_TRUE(settled());
    EXPECT_EQ(find(QStringLiteral("pageStack"))->property("depth").toInt(), 1);
}

// Mouse drags scroll lists as touch drags do.
TEST_F(NavigatorTest, MouseDragScrollsAList)
{
    PendingResult page =
        collect(navigator().pushPage(testQml(QStringLiteral("ListPage.qml")), {}, PageTransition::none));
    auto* list = find(QStringLiteral("testList"));
    ASSERT_TRUE(list);
    EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(), 0.0);
    const QPoint start = centreOf(list) + QPoint(0, 150);
    drag(start, start - QPoint(0, 300));
    ASSERT_TRUE(waitUntil([&] { return !list->property("moving").toBool(); }));
    EXPECT_GT(list->property("contentY").toDouble(), 200.0);
}

// Everything waiting for a route hears "nothing" when the window goes.
TEST_F(NavigatorTest, ClosingTheWindowCompletesOpenRoutesWithNothing)
{
    PendingResult page =
        collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml")), {}, PageTransition::none));
    PendingResult dialog = collect(navigator().showDialog(testQml(QStringLiteral("TestDialog.qml"))));
    mainWindow.reset();
    ASSERT_TRUE(waitUntil([&] { return page->has_value() && dialog->has_value(); }));
    EXPECT_FALSE(page->value().has_value());
    EXPECT_FALSE(ui->navigatorContext().has_value());
    // Routes asked for without a window close at once.
    PendingResult late = collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml"))));
    ASSERT_TRUE(waitUntil([&] { return late->has_value(); }));
    EXPECT_FALSE(late->value().has_value());
}

} // namespace
} // namespace loomtide::test
