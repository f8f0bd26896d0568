/*
 * Runs the theme's QML types in a real window and checks what C++ tests of the helpers cannot:
 * bindings, item sizes and the link to the theme object. Each test passes a QML source to load(),
 * which builds the window and settles it, then finds items by objectName and reads their
 * properties. After a change that needs layout or replaces items, settle() has to run again before
 * the results are read. The engine and the theme belong to the shared scene, and the window must
 * go before them.
 */
#include "qml_scene.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>
#include <memory>

// Links the module's plugin into a static build, so that the import of Loomtide in the test
// sources resolves.
Q_IMPORT_QML_PLUGIN(LoomtidePlugin)

namespace loomtide::test {
namespace {

// The layout widgets in a window of their own, with the theme a window scope provides.
class ThemeQml : public ::testing::Test {
protected:
    QQuickWindow* load(const QByteArray& qml)
    {
        QQmlComponent component(&engine);
        // Nothing is read from this path; it names the source in error messages and is the base
        // for relative URLs.
        component.setData(qml, QUrl::fromLocalFile(QStringLiteral("/theme_test/test.qml")));
        // The caller owns what create() returns. If creation fails or the root is not a window,
        // the pointer is null, the expectation prints the component's errors, and the null result
        // ends the calling test through its ASSERT_TRUE.
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        if (window) settle();
        return window.get();
    }

    // Shown offscreen, resized, laid out, and rid of items that were replaced.
    void settle()
    {
        window->show();
        QCoreApplication::processEvents();
        // processEvents leaves deferred deletions pending when no event loop runs, so they are
        // sent by hand. Without this, a replaced item could still be found by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Layouts place their children in the polish step, which normally waits for a frame.
        // Forcing it here makes positions and sizes current without rendering.
        for (QQuickItem* child : window->contentItem()->findChildren<QQuickItem*>())
            child->ensurePolished();
    }

    // Searches the whole object tree below the window and gives null if no item has the name,
    // which tests also use to prove that an item is gone.
    QQuickItem* item(const char* name) { return window->findChild<QQuickItem*>(QString::fromLatin1(name)); }

    QmlScene scene;
    // These references point into scene, so scene has to stay declared before them: members are
    // initialised in the order of declaration.
    AppTheme& theme = scene.theme;
    QQmlEngine& engine = scene.engine;
    // Made by the test's QML, in place of the scene's own window; gone before the scene's engine.
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(ThemeQml, ResponsiveLayoutIsCompactBelow700WindowPixels)
{
    ASSERT_TRUE(load(R"(
        import QtQuick
        import QtQuick.Window
        import Loomtide
        Window {
            width: 699; height: 300
            ResponsiveLayout {
                objectName: "layout"
                // A narrow parent does not make a wide window compact.
                width: 100; height: 100
                compactContent: Item { objectName: "compactItem" }
                wideContent: Item { objectName: "wideItem" }
            }
        })"));
    QQuickItem* layout = item("layout");
    // The first width already counts: a binding, not a change handler.
    EXPECT_TRUE(layout->property("compact").toBool());
    EXPECT_TRUE(item("compactItem"));
    window->setWidth(700);
    settle();
    EXPECT_FALSE(layout->property("compact").toBool());
    EXPECT_TRUE(item("wideItem"));
    // The layout keeps only the content in use; the other item is destroyed, not just hidden.
    EXPECT_FALSE(item("compactItem"));
    window->setWidth(699);
    settle();
    EXPECT_TRUE(layout->property("compact").toBool());
}

TEST_F(ThemeQml, ScrollablePageBodyCentresAColumnAtMost540Wide)
{
    ASSERT_TRUE(load(R"(
        import QtQuick
        import QtQuick.Layouts
        import QtQuick.Window
        import Loomtide
        Window {
            width: 1000; height: 300
            ScrollablePageBody {
                objectName: "body"
                anchors.fill: parent
                Rectangle { objectName: "child"; Layout.fillWidth: true; implicitHeight: 1000 }
            }
        })"));
    QQuickItem* body = item("body");
    QQuickItem* child = item("child");
    ASSERT_TRUE(body && child);
    EXPECT_EQ(body->property("clip").toBool(), true);
    const QPointF topLeft = child->mapToItem(body, QPointF(0, 0));
    // The column starts at (1000 - 540) / 2 = 230, and the padding of 16 comes on top. The same
    // padding on both sides leaves 540 - 32 = 508 for the child.
    EXPECT_DOUBLE_EQ(topLeft.x(), 230 + 16);
    EXPECT_DOUBLE_EQ(topLeft.y(), 16);
    EXPECT_DOUBLE_EQ(child->width(), 540 - 32);
    EXPECT_DOUBLE_EQ(body->property("contentHeight").toDouble(), 1000 + 32);

    // Narrower than 540: the column takes the whole width; short content fills the view's height.
    window->setWidth(400);
    child->setImplicitHeight(10);
    settle();
    EXPECT_DOUBLE_EQ(child->width(), 400 - 32);
    // 10 + 32 = 42 would be shorter than the view, so the content height is raised to the view's
    // 300.
    EXPECT_DOUBLE_EQ(body->property("contentHeight").toDouble(), 300);
}

TEST_F(ThemeQml, LineLimitedTextShowsTheCutText)
{
    ASSERT_TRUE(load(R"(
        import QtQuick
        import QtQuick.Window
        import Loomtide
        Window {
            width: 400; height: 300
            Item {
                width: 300
                LineLimitedText { objectName: "lines"; text: "one\ntwo\nthree\nfour"; maxLines: 3 }
                LineLimitedText {
                    objectName: "wrapped"; y: 100; maxLines: 1
                    text: "a line long enough to wrap at three hundred pixels, and then some more words"
                }
            }
        })"));
    QQuickItem* lines = item("lines");
    ASSERT_TRUE(lines);
    const QVariant cut = lines->property("cut");
    // Relies on the text item being the first visual child; value(0) gives null instead of failing
    // when there is none.
    QQuickItem* label = lines->childItems().value(0);
    ASSERT_TRUE(label);
    // The hidden fourth line stays in the text, and the line limit keeps it from showing.
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("one\ntwo\nthree…\nfour"));
    EXPECT_EQ(label->property("lineCount").toInt(), 3);
    // One mark only: the item draws no ellipsis of its own after the marked line.
    EXPECT_EQ(label->property("elide").toInt(), Qt::ElideNone);
    EXPECT_GT(lines->implicitWidth(), 0);
    // The item is as wide as its longest shown line, not as its 300 pixel parent.
    EXPECT_LT(lines->implicitWidth(), 300);

    // A wrapped line keeps the item's own ellipsis.
    QQuickItem* wrapped = item("wrapped");
    ASSERT_TRUE(wrapped);
    QQuickItem* wrappedLabel = wrapped->childItems().value(0);
    ASSERT_TRUE(wrappedLabel);
    EXPECT_EQ(wrappedLabel->property("elide").toInt(), Qt::ElideRight);
    EXPECT_TRUE(wrappedLabel->property("truncated").toBool());
}

TEST_F(ThemeQml, GradientHeaderContinuesThePageAtTheThemesOpacity)
{
    ASSERT_TRUE(load(R"(
        import QtQuick
        import QtQuick.Window
        import Loomtide
        Window {
            width: 640; height: 480
            property bool themeDark: Theme.dark
            property var themeObject: Theme
            PageBackground { objectName: "page"; anchors.fill: parent }
            GradientHeader { objectName: "header"; width: 640; height: 64; offsetX: 0 }
        })"));
    QQuickItem* header = item("header");
    ASSERT_TRUE(header);
    EXPECT_DOUBLE_EQ(header->opacity(), 0.95);
    // The page is the whole window, not the header's own 64 pixel strip; the gradient can only
    // line up with the page on that basis.
    EXPECT_EQ(header->property("pageSize").toSizeF(), QSizeF(640, 480));
    EXPECT_EQ(header->property("backgroundColor").value<QColor>(), theme.surface());
    // The QML name refers to the very object the test holds, so changes made from C++ reach the
    // bindings.
    EXPECT_EQ(window->property("themeObject").value<QObject*>(), &theme);
    theme.setBrightness(ThemeBrightness::dark);
    EXPECT_TRUE(theme.dark());
    EXPECT_TRUE(window->property("themeDark").toBool());
    // Read without settling or moving the fade: the opacity switches with the brightness at once,
    // while the colours take their time.
    EXPECT_DOUBLE_EQ(header->opacity(), 0.93);
}

} // namespace
} // namespace loomtide::test
