#include "qml_scene.h"

#include <QTest>
#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

// Timers and animations of the scene that are running now.
int runningCount(const QQuickItem& root)
{
    int running = 0;
    for (const QObject* object : root.findChildren<QObject*>()) {
        const QVariant value = object->property("running");
        if (value.isValid() && value.toBool()) ++running;
    }
    return running;
}

// The endless movements (a long name's marquee, the scan shimmer, the busy ring) stop while the window
// is hidden in the tray, so nothing wakes the app there, and go on once it is shown again.
TEST(HiddenWindowAnimations, EndlessMovementsStopWhileTheWindowIsHidden)
{
    QmlScene scene(R"(
Column {
    MarqueeText { width: 60; value: "A device name far too long for its card, so it scrolls" }
    ProgressRing { width: 24; height: 24; indeterminate: true }
    DevicePlaceholder { width: 300; height: 80; scanning: true }
})",
                   QSize(640, 480));
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    // The marquee's first delay, the shimmer and the ring's two movements.
    const int shown = runningCount(*scene.root);
    EXPECT_GE(shown, 4);

    scene.window.hide();
    EXPECT_EQ(runningCount(*scene.root), 0);

    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    EXPECT_EQ(runningCount(*scene.root), shown);
}

} // namespace
} // namespace loomtide::test
