/*
 * Drives the NetworkLogPage in a real window and checks what a user would see of the log and of
 * the device information. Lines go in through the container's network log, travel through the
 * fixture's model to the page, and are read back from the items found by object name. Changes
 * reach the items through the event loop, so the tests drain events or wait before they look.
 * Delegates are followed by pointer to tell a kept row from one made again.
 */
#include "diagnostics_fixture.h"
#include "qml_scene.h"

#include "core/util/network_log_notifier.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

// The scene is a local of each test body, so the page is gone before the fixture takes down the
// model it points to.
class DiagnosticsPageQmlTest : public DiagnosticsFixture, public ::testing::Test {
protected:
    std::unique_ptr<QmlScene> show()
    {
        // The page gets the raw pointer the model has at this moment, so a test that makes a new
        // model must do so before calling this.
        auto scene =
            std::make_unique<QmlScene>("NetworkLogPage { model: pageModel }", QSize(480, 900),
                                       QVariantMap{{QStringLiteral("pageModel"), QVariant::fromValue(model.get())}});
        // An ASSERT cannot be used in a function that returns a value, so each caller asserts the
        // root again before using it.
        EXPECT_TRUE(scene->root) << scene->error.toStdString();
        return scene;
    }
};

TEST_F(DiagnosticsPageQmlTest, EmptyLogDisablesBothButtonsUntilALineArrives)
{
    auto scene = show();
    ASSERT_TRUE(scene->root);
    EXPECT_TRUE(scene->warnings.isEmpty()) << scene->warnings.join(u'\n').toStdString();
    ASSERT_TRUE(scene->shown("logEmpty"));
    EXPECT_EQ(scene->shown("logEmpty")->property("text").toString(), QStringLiteral("Empty"));
    EXPECT_FALSE(scene->find("copyLogButton")->isEnabled());
    EXPECT_FALSE(scene->find("clearLogButton")->isEnabled());

    // Sets the whole state with a fixed time instead of calling add(), so that the prefix has a
    // known text to compare with.
    container->networkLog().setState(
        {LogEntry{QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7)), QStringLiteral("[TCP] hi")}});
    drainEvents();
    EXPECT_FALSE(scene->shown("logEmpty"));
    EXPECT_TRUE(scene->find("copyLogButton")->isEnabled());
    EXPECT_TRUE(scene->find("clearLogButton")->isEnabled());
    ASSERT_TRUE(scene->shown("logPrefix"));
    // Hours, minutes and seconds are padded to two digits, 9:5:7 giving 09:05:07, and the blank
    // after the bracket belongs to the prefix.
    EXPECT_EQ(scene->shown("logPrefix")->property("text").toString(), QStringLiteral("[09:05:07] "));
    EXPECT_EQ(scene->shown("logText")->property("text").toString(), QStringLiteral("[TCP] hi"));

    // Clear, pressed: the log is empty again.
    QTest::mouseClick(&scene->window, Qt::LeftButton, {},
                      scene->find("clearLogButton")->mapToScene(QPointF(10, 10)).toPoint());
    drainEvents();
    // The button has to empty the log itself, not just the view of it.
    EXPECT_TRUE(container->networkLog().state().empty());
    EXPECT_TRUE(scene->shown("logEmpty"));
}

// A new line adds its own delegate and leaves the others as they are; at 300 lines the oldest
// delegate goes. Each shows the line escaped and cut, while the log keeps it whole.
TEST_F(DiagnosticsPageQmlTest, EachNewLineAddsOneDelegateAndTheOldestGoesAt300)
{
    auto scene = show();
    ASSERT_TRUE(scene->root);
    // Holds a real line feed and far more text than a row shows, so one line exercises both the
    // escaping and the cut.
    const QString alias = QStringLiteral("Desk\nApprove") + QString(60000, u'A');
    // Stops one short of the limit: the next line fills the log and the one after that pushes the
    // oldest out.
    for (int i = 1; i <= 299; ++i)
        container->networkLog().add(QStringLiteral("[TCP] Received /HELLO from %1, %2").arg(alias).arg(i));
    drainEvents();
    const QList<QQuickItem*> before = scene->findAll("logText");
    ASSERT_EQ(before.size(), 299);
    // A QPointer turns null when its item is destroyed, which shows whether a row was kept or
    // rebuilt.
    QPointer<QQuickItem> oldest = before.first();
    QPointer<QQuickItem> second = before[1];
    QPointer<QQuickItem> newest = before.last();
    // The cut text is 500 characters long: 40 up to "Approve", with the line feed counted as the
    // two characters \n, then 459 times A and the ellipsis.
    EXPECT_EQ(oldest->property("text").toString(), QStringLiteral("[TCP] Received /HELLO from Desk\\nApprove") +
                                                       QString(500 - 40 - 1, u'A') + QChar(0x2026));

    container->networkLog().add(QStringLiteral("[TCP] line 300"));
    drainEvents();
    EXPECT_EQ(scene->findAll("logText").size(), 300);
    EXPECT_TRUE(oldest && second && newest) << "the rows shown before were not made again";

    // The log is full now, so this line is the first to cost an old one its place.
    container->networkLog().add(QStringLiteral("[TCP] line 301"));
    drainEvents();
    // Rendering a frame lays the column out.
    (void)scene->window.grabWindow();
    const QList<QQuickItem*> after = scene->findAll("logText");
    ASSERT_EQ(after.size(), 300);
    // Carries out pending deleteLater() calls. The check after it also accepts a delegate that
    // still exists but has left the item tree.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldest.isNull() || !oldest->parentItem()) << "the oldest line's delegate went";
    EXPECT_TRUE(second && newest);
    EXPECT_TRUE(after.contains(second.data()));
    EXPECT_FALSE(after.contains(oldest.data()));
    // Laid out in log order: the newest at the bottom.
    EXPECT_LT(second->mapToScene({0, 0}).y(), newest->mapToScene({0, 0}).y());
    QQuickItem* last = after.last();
    EXPECT_EQ(last->property("text").toString(), QStringLiteral("[TCP] line 301"));
    EXPECT_GT(last->mapToScene({0, 0}).y(), newest->mapToScene({0, 0}).y());
    EXPECT_TRUE(scene->warnings.isEmpty()) << scene->warnings.join(u'\n').toStdString();
}

// A page opened on a full log comes to show every line, one delegate each, in log order.
TEST_F(DiagnosticsPageQmlTest, AFullLogIsShownWholeSoonAfterThePageOpens)
{
    const QString alias = QStringLiteral("Desk") + QString(60000, u'A');
    for (int i = 1; i <= 300; ++i)
        container->networkLog().add(QStringLiteral("[TCP] Received /HELLO from %1, %2").arg(alias).arg(i));
    // Made after the log was filled and before show(), so the page opens on a model whose log
    // already holds 300 lines.
    makeModel();
    auto scene = show();
    ASSERT_TRUE(scene->root);
    container->networkLog().add(QStringLiteral("[TCP] line 301"));
    ASSERT_TRUE(waitUntil([&] { return scene->findAll("logText").size() == 300; }));
    drainEvents();
    (void)scene->window.grabWindow();
    const QList<QQuickItem*> lines = scene->findAll("logText");
    ASSERT_EQ(lines.size(), 300);
    EXPECT_TRUE(lines.first()->property("text").toString().endsWith(QChar(0x2026)));
    EXPECT_EQ(lines.last()->property("text").toString(), QStringLiteral("[TCP] line 301"));
    // Compares each row with the one above it, so a single row out of place fails with its index.
    for (int i = 1; i < lines.size(); ++i)
        ASSERT_LT(lines[i - 1]->mapToScene({0, 0}).y(), lines[i]->mapToScene({0, 0}).y()) << i;
    EXPECT_TRUE(scene->warnings.isEmpty()) << scene->warnings.join(u'\n').toStdString();
}

TEST_F(DiagnosticsPageQmlTest, InfoTabShowsEightRowsWithTheArrivedDescriptions)
{
    auto scene = show();
    ASSERT_TRUE(scene->root);
    EXPECT_FALSE(scene->shown("infoBody"));
    QQuickItem* infoTab = scene->shown("infoTab");
    ASSERT_TRUE(infoTab);
    QTest::mouseClick(&scene->window, Qt::LeftButton, {}, infoTab->mapToScene(QPointF(20, 20)).toPoint());
    drainEvents();
    EXPECT_TRUE(scene->shown("infoBody"));
    EXPECT_FALSE(scene->shown("logBody"));
    // The page asked for the device information when it was shown.
    ASSERT_TRUE(waitUntil([&] { return model->systemInfoText() == deviceInfo; }));
    drainEvents();
    QStringList labels, values;
    for (auto* item : scene->findAll("infoLabel"))
        labels << item->property("text").toString();
    for (auto* item : scene->findAll("infoValue"))
        values << item->property("text").toString();
    // Comparing the whole list fixes the number of rows and their order as well as the wording.
    EXPECT_EQ(labels,
              (QStringList{"Device name", "IP", "Port", "OS", "Command line", "System info", "Displays", "Settings"}));
    EXPECT_TRUE(values.contains(deviceInfo));
    EXPECT_TRUE(scene->find("copyInfoButton")->isEnabled());
    EXPECT_TRUE(scene->find("resetButton")->isEnabled());
    EXPECT_TRUE(scene->warnings.isEmpty()) << scene->warnings.join(u'\n').toStdString();
}

} // namespace
} // namespace loomtide::test
