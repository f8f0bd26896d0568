#include "qml_scene.h"
#include "run_task.h"
#include "ui/kit/text_kit.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;

namespace {

qreal contentWidth(QQuickItem* text)
{
    return text->property("contentWidth").toReal();
}

} // namespace

// A peer may name itself with markup that would load a picture from anywhere. Shown by the kit's
// text, by the kit's button and by a Qt control fed through the kit, it reads exactly as written and
// nothing is fetched; a bare Text beside them (the trap the kit exists for) does fetch it.
TEST(KitComponentsTest, AMarkupAliasShowsLiterallyAndLoadsNothing)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        // Held open without an answer, so no client retries and each fetch is one connection.
        while (listener.nextPendingConnection())
            ++connections;
    });
    const QString alias =
        QStringLiteral("<img src=\"http://127.0.0.1:%1/x\"> Laptop & <b>me</b>").arg(listener.serverPort());

    QmlScene kitOnly(R"(
        Column {
            AppText { objectName: "text"; text: alias }
            AppButton { objectName: "button"; text: alias }
            AppToolTip { objectName: "tip"; text: alias; visible: true }
            CheckBox { id: check; objectName: "check"; text: TextKit.escaped(alias) }
            Text { objectName: "reference"; textFormat: Text.PlainText; text: alias; font: check.font }
        }
    )",
                     QSize(640, 480), {{QStringLiteral("alias"), alias}});
    ASSERT_TRUE(kitOnly.root) << kitOnly.error.toStdString();
    (void)kitOnly.window.grabWindow();

    auto* text = kitOnly.find("text");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), alias);
    EXPECT_EQ(text->property("textFormat").toInt(), 0 /* Text.PlainText */);

    auto* button = kitOnly.find("button");
    ASSERT_TRUE(button);
    auto* buttonLabel = button->property("contentItem").value<QQuickItem*>()->childItems().last();
    EXPECT_EQ(buttonLabel->property("text").toString(), alias);
    EXPECT_EQ(buttonLabel->property("textFormat").toInt(), 0);

    auto* check = kitOnly.find("check");
    ASSERT_TRUE(check);
    auto* checkLabel = check->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(checkLabel);
    auto* reference = kitOnly.find("reference");
    // The control's own label draws the escaped markup as the literal alias: as wide as the alias
    // drawn as plain text (a loaded or missing picture and bold markup would change the width).
    EXPECT_NEAR(contentWidth(checkLabel), contentWidth(reference), 1.0);
    EXPECT_GT(contentWidth(reference), 100.0);

    // The trap itself, in a scene (and so a network access manager) of its own: a bare Text takes
    // the alias for markup and fetches. Its one connection arrives after any the kit's scene, made
    // first, would have caused; only that one arrives.
    QmlScene trap(R"(Text { text: alias })", QSize(640, 480), {{QStringLiteral("alias"), alias}});
    ASSERT_TRUE(trap.root) << trap.error.toStdString();
    (void)trap.window.grabWindow();
    ASSERT_TRUE(waitUntil([&] { return connections > 0; }, 10000)) << "the listener never saw the bare Text's fetch";
    (void)kitOnly.window.grabWindow();
    drainEvents(20);
    EXPECT_EQ(connections, 1);
}

TEST(KitComponentsTest, EscapedTextKeepsBlanksAndLineBreaksAndHidesMarkup)
{
    EXPECT_EQ(TextKit::escaped(QStringLiteral("a  <b>&\n")),
              QStringLiteral("<span style=\"white-space:pre-wrap\">a  &lt;b&gt;&amp;\n</span>"));
}

// A text that would take another direction than the interface's gets the interface's mark first;
// a name inside an isolate does not count, so a message that starts with one keeps its own words'.
TEST(KitComponentsTest, TextsTakeTheInterfacesDirection)
{
    const QChar rlm(0x200F);
    const QChar lrm(0x200E);
    const QString isolatedName = QChar(0x2068) + QStringLiteral("Work Laptop") + QChar(0x2069);
    const QString arabicName = QChar(0x2068) + QStringLiteral("علي") + QChar(0x2069);
    const QString hint = QStringLiteral("IP[:port] (مثال: 192.168.0.1)");
    struct Row {
        QString text;
        Qt::LayoutDirection direction;
        QString expected;
    };
    const std::vector<Row> rows{
        {hint, Qt::RightToLeft, rlm + hint},
        {QStringLiteral("#port (مثال: 41282)"), Qt::RightToLeft, rlm + QStringLiteral("#port (مثال: 41282)")},
        {QStringLiteral("نطاق IP"), Qt::RightToLeft, QStringLiteral("نطاق IP")},
        {isolatedName + QStringLiteral(" غير متصل"), Qt::RightToLeft, isolatedName + QStringLiteral(" غير متصل")},
        {QStringLiteral("12345"), Qt::RightToLeft, rlm + QStringLiteral("12345")},
        {QStringLiteral("IP[:port] (e.g. 192.168.0.1)"), Qt::LeftToRight,
         QStringLiteral("IP[:port] (e.g. 192.168.0.1)")},
        {arabicName + QStringLiteral(" is offline"), Qt::LeftToRight, arabicName + QStringLiteral(" is offline")},
        {QStringLiteral("خطأ"), Qt::LeftToRight, lrm + QStringLiteral("خطأ")},
        {QString(), Qt::RightToLeft, QString()},
        {hint, Qt::LayoutDirectionAuto, hint},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TextKit::inLayoutDirection(row.text, row.direction), row.expected) << row.text.toStdString();
}

// The button shows its label as written and lays the foreground over its fill at 0.1 pressed, 0.08
// hovered and 0.1 focused.
TEST(KitComponentsTest, TheButtonKeepsItsLabelsCaseAndOverlaysItsStates)
{
    QmlScene scene(R"(
        Item {
            AppButton { objectName: "button"; x: 20; y: 20; text: "Open Settings" }
            AppButton { objectName: "other"; x: 20; y: 120; text: "Cancel"; filled: false }
        }
    )",
                   QSize(640, 480));
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    auto* button = scene.find("button");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("font").value<QFont>().capitalization(), QFont::MixedCase);
    EXPECT_DOUBLE_EQ(button->property("overlayOpacity").toReal(), 0.0);

    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseMove(&scene.window, QPoint(1, 1));
    QTest::mouseMove(&scene.window, centre);
    ASSERT_TRUE(waitUntil([&] { return button->property("hovered").toBool(); }));
    EXPECT_DOUBLE_EQ(button->property("overlayOpacity").toReal(), 0.08);

    QTest::mousePress(&scene.window, Qt::LeftButton, {}, centre);
    EXPECT_DOUBLE_EQ(button->property("overlayOpacity").toReal(), 0.1);
    QTest::mouseRelease(&scene.window, Qt::LeftButton, {}, centre);
    QTest::mouseMove(&scene.window, QPoint(600, 450));
    ASSERT_TRUE(waitUntil([&] { return !button->property("hovered").toBool(); }));
    EXPECT_DOUBLE_EQ(button->property("overlayOpacity").toReal(), 0.0);

    auto* other = scene.find("other");
    ASSERT_TRUE(other);
    other->forceActiveFocus(Qt::MouseFocusReason);
    button->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(button->property("visualFocus").toBool());
    EXPECT_DOUBLE_EQ(button->property("overlayOpacity").toReal(), 0.1);

    EXPECT_EQ(other->property("background").value<QQuickItem*>()->property("color").value<QColor>().alpha(), 0);
}

// Icons that point somewhere turn around in right-to-left layouts; the others stay as drawn.
TEST(KitComponentsTest, PointingIconsMirrorInRightToLeftLayouts)
{
    QmlScene scene(R"(
        Item {
            LayoutMirroring.enabled: true
            LayoutMirroring.childrenInherit: true
            AppIcon { objectName: "chevron"; codePoint: AppIcons.ArrowForwardIos }
            AppIcon { objectName: "close"; codePoint: AppIcons.Close }
            AppIcon { objectName: "own"; codePoint: AppIcons.CopyFromDevice; size: 40 }
        }
    )",
                   QSize(640, 480));
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    auto xScale = [&](const char* name) {
        QQmlListReference transforms(scene.find(name), "transform");
        return transforms.count() == 1 ? transforms.at(0)->property("xScale").toReal() : 0.0;
    };
    EXPECT_DOUBLE_EQ(xScale("chevron"), -1.0);
    EXPECT_DOUBLE_EQ(xScale("close"), 1.0);
    auto* own = scene.find("own");
    EXPECT_DOUBLE_EQ(own->implicitWidth(), 40.0);
    EXPECT_TRUE(own->property("own").toBool());
}
