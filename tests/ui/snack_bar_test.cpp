#include "window_fixture.h"

namespace loomtide::test {
namespace {

using SnackBarTest = WindowTest;

bool visibleItem(QQuickItem* item)
{
    return item && item->isVisible();
}

// A second error right after the first takes its place at once: the first never plays its
// closing animation, and only the second is on screen.
TEST_F(SnackBarTest, TwoErrorsInQuickSuccessionLeaveOnlyTheSecond)
{
    ui->showErrorSnackBar(QStringLiteral("Connection refused"));
    ui->showErrorSnackBar(QStringLiteral("Peer is offline"));
    auto* message = find(QStringLiteral("snackBarMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->property("text").toString(), QStringLiteral("Peer is offline"));
    EXPECT_TRUE(snackHost()->isVisible());
    EXPECT_FALSE(snackHost()->property("closing").toBool());
    EXPECT_EQ(snackHost()->property("closingAnimations").toInt(), 0);
    EXPECT_EQ(window()->findChildren<QQuickItem*>(QStringLiteral("snackBar")).size(), 1);
    // The bar wears the error colours.
    EXPECT_EQ(find(QStringLiteral("snackBar"))->property("color").value<QColor>(),
              theme().property("error").value<QColor>());
    EXPECT_EQ(message->property("color").value<QColor>(), theme().property("onError").value<QColor>());
}

// While a bar shows, the home page's floating button rises above it (wide and compact layouts, an
// error and an information bar) and comes back down once the bar has gone.
TEST_F(SnackBarTest, TheFloatingButtonStaysClearOfAVisibleBar)
{
    for (const int width : {820, 600}) {
        SCOPED_TRACE(width);
        window()->resize(width, 680);
        // The layout just left goes with its own button.
        QQuickItem* fab = nullptr;
        const QString layout = width < 700 ? QStringLiteral("compactLayout") : QStringLiteral("wideLayout");
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const auto fabs = window()->findChildren<QQuickItem*>(QStringLiteral("homeFab"));
            fab = fabs.size() == 1 && fabs[0]->isVisible() ? fabs[0] : nullptr;
            return fab != nullptr && find(layout) != nullptr;
        }));
        auto rectOf = [](QQuickItem* item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        // Let a layout switch finish before measuring where the button rests.
        drainEvents();
        const QRectF resting = rectOf(fab);

        for (const bool error : {true, false}) {
            if (error)
                ui->showErrorSnackBar(QStringLiteral("Peer is offline"));
            else
                ui->showInfoSnackBar(QStringLiteral("Copied to clipboard"));
            ASSERT_TRUE(waitUntil([&] { return snackHost()->property("shown").toDouble() == 1.0; }));
            drainEvents();
            const QRectF bar = rectOf(find(QStringLiteral("snackBar")));
            const QRectF lifted = rectOf(fab);
            EXPECT_FALSE(lifted.intersects(bar)) << lifted.bottom() << " > " << bar.top();
            // It rose by the bar's height, no more.
            EXPECT_NEAR(resting.top() - lifted.top(), bar.height(), 0.5);

            time.advance(error ? SnackBarMessenger::kErrorDuration : SnackBarMessenger::kInfoDuration);
            ASSERT_TRUE(waitUntil([&] { return !snackHost()->isVisible(); }));
            drainEvents();
            EXPECT_EQ(rectOf(fab), resting);
        }
    }
}

// Errors stay 10 s (also with an action), information 4 s; then the bar closes with its animation.
TEST_F(SnackBarTest, BarsCloseWhenTheirTimeIsUp)
{
    bool pressed = false;
    ui->showErrorSnackBar(QStringLiteral("Clipboard is empty"),
                          SnackBarAction{QStringLiteral("Add"), [&] { pressed = true; }});
    ASSERT_TRUE(waitUntil([&] { return snackHost()->property("shown").toDouble() == 1.0; }));
    time.advance(Millis(9999));
    EXPECT_TRUE(snackBars().isShown());
    time.advance(Millis(1));
    EXPECT_FALSE(snackBars().isShown());
    EXPECT_TRUE(snackHost()->property("closing").toBool());
    ASSERT_TRUE(waitUntil([&] { return !snackHost()->isVisible(); }));
    EXPECT_FALSE(pressed);

    ui->showInfoSnackBar(QStringLiteral("Copied to clipboard"));
    time.advance(Millis(3999));
    EXPECT_TRUE(snackBars().isShown());
    time.advance(Millis(1));
    EXPECT_FALSE(snackBars().isShown());
    ASSERT_TRUE(waitUntil([&] { return !snackHost()->isVisible(); }));
}

// The close icon: an error shows it exactly when it has no action; information always.
TEST_F(SnackBarTest, AnActionHidesTheCloseIcon)
{
    int presses = 0;
    const struct {
        const char* what;
        std::function<void()> show;
        bool action;
        bool closeIcon;
    } cases[] = {
        {"error with action",
         [&] {
             ui->showErrorSnackBar(QStringLiteral("Clipboard is empty"),
                                   SnackBarAction{QStringLiteral("Add"), [&] { ++presses; }});
         },
         true, false},
        {"error", [&] { ui->showErrorSnackBar(QStringLiteral("Peer is offline")); }, false, true},
        {"information", [&] { ui->showInfoSnackBar(QStringLiteral("Copied to clipboard")); }, false, true},
    };
    for (const auto& c : cases) {
        c.show();
        drainEvents();
        EXPECT_EQ(visibleItem(find(QStringLiteral("snackBarAction"))), c.action) << c.what;
        EXPECT_EQ(visibleItem(find(QStringLiteral("snackBarClose"))), c.closeIcon) << c.what;
    }

    ui->showErrorSnackBar(QStringLiteral("Clipboard is empty"),
                          SnackBarAction{QStringLiteral("Add"), [&] { ++presses; }});
    ASSERT_TRUE(waitUntil([&] { return snackHost()->property("shown").toDouble() == 1.0; }));
    auto* action = find(QStringLiteral("snackBarAction"));
    EXPECT_EQ(find(QStringLiteral("snackBarActionLabel"))->property("text").toString(), QStringLiteral("Add"));
    click(action);
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(snackBars().isShown());
    ASSERT_TRUE(waitUntil([&] { return !snackHost()->isVisible(); }));

    ui->showInfoSnackBar(QStringLiteral("Copied to clipboard"));
    ASSERT_TRUE(waitUntil([&] { return snackHost()->property("shown").toDouble() == 1.0; }));
    click(find(QStringLiteral("snackBarClose")));
    EXPECT_FALSE(snackBars().isShown());
    EXPECT_EQ(snackHost()->property("closingAnimations").toInt(), 2);
}

// A long message wraps beside the icon instead of being cut, and outside text shows as written.
TEST_F(SnackBarTest, ALongTextWrapsAsPlainText)
{
    ui->showInfoSnackBar(QStringLiteral("Short"));
    auto* bar = find(QStringLiteral("snackBar"));
    drainEvents();
    const qreal oneLine = bar->height();

    const QString text = QStringLiteral("<b>Peer</b> ") +
                         QString(40, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("word "));
    ui->showErrorSnackBar(text);
    auto* message = find(QStringLiteral("snackBarMessage"));
    ASSERT_TRUE(waitUntil([&] { return message->property("lineCount").toInt() > 1 && bar->height() > oneLine; }));
    EXPECT_FALSE(message->property("truncated").toBool());
    EXPECT_EQ(message->property("textFormat").toInt(), 0 /* Text.PlainText */);
    EXPECT_EQ(message->property("text").toString(), text);
    // The text stays between the icon and the close icon.
    auto* icon = find(QStringLiteral("snackBarIcon"));
    auto* close = find(QStringLiteral("snackBarClose"));
    EXPECT_GT(message->mapToScene({0, 0}).x(), icon->mapToScene({icon->width(), 0}).x());
    EXPECT_LE(message->mapToScene({message->width(), 0}).x(), close->mapToScene({0, 0}).x() + 0.5);
}

// A swipe down dismisses the bar; a small one lets it settle back.
TEST_F(SnackBarTest, SwipeDownDismisses)
{
    ui->showInfoSnackBar(QStringLiteral("Copied to clipboard"));
    ASSERT_TRUE(waitUntil([&] { return snackHost()->property("shown").toDouble() == 1.0; }));
    auto* bar = find(QStringLiteral("snackBar"));
    // Near the bar's top, so that the swipe stays inside the window.
    const QPoint start = bar->mapToScene(QPointF(bar->width() / 4, 8)).toPoint();

    drag(start, start + QPoint(0, 4));
    ASSERT_TRUE(waitUntil([&] { return snackHost()->property("dragOffset").toDouble() == 0.0; }));
    EXPECT_TRUE(snackBars().isShown());

    drag(start, start + QPoint(0, 30));
    ASSERT_TRUE(waitUntil([&] { return !snackBars().isShown(); }));
    ASSERT_TRUE(waitUntil([&] { return !snackHost()->isVisible(); }));
}

} // namespace
// In a compact window the bar rises above the home page's bottom bar instead of covering it; in a
// wide one it sits at the window's bottom.
TEST_F(SnackBarTest, TheBarStaysAboveTheCompactBottomBar)
{
    const auto barBottom = [&] {
        auto* bar = find(QStringLiteral("snackBar"));
        return bar->mapToScene(QPointF(0, bar->height())).y();
    };
    window()->resize(600, 700);
    QQuickItem* bottomBar = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        bottomBar = find(QStringLiteral("bottomBar"));
        return bottomBar && bottomBar->isVisible();
    }));
    ui->showInfoSnackBar(QStringLiteral("Copied to clipboard"));
    ASSERT_TRUE(waitUntil([&] { return snackHost()->property("shown").toDouble() == 1.0; }));
    EXPECT_LE(barBottom(), bottomBar->mapToScene(QPointF(0, 0)).y() + 0.5);

    window()->resize(900, 700);
    ASSERT_TRUE(waitUntil([&] { return barBottom() > 699; }));
}

} // namespace loomtide::test
