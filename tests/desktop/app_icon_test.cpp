#include "desktop/app_icon.h"

#include <QGuiApplication>
#include <QWindow>
#include <gtest/gtest.h>

using namespace loomtide;

// The rendered sizes are in the build's resources: a path the build never makes would give an icon
// without sizes (QIcon of a missing file is not null in this Qt, so the sizes are what count).
TEST(AppIcon, TheWindowAndTheApplicationGetEveryRenderedSize)
{
    const QList<QSize> rendered{{256, 256}, {512, 512}, {1024, 1024}};
    EXPECT_EQ(applicationIcon().availableSizes(), rendered);

    QWindow window;
    applyApplicationIcon(window);
    EXPECT_EQ(window.icon().availableSizes(), rendered);
    EXPECT_EQ(QGuiApplication::windowIcon().availableSizes(), rendered);
    EXPECT_FALSE(window.icon().pixmap(QSize(48, 48)).isNull());
}
