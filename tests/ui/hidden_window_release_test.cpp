#include "ui/app/hidden_window_release.h"
#include "window_fixture.h"

#include <QImage>
#include <QPixmap>
#include <QPixmapCache>

namespace loomtide::test {
namespace {

using HiddenWindowReleaseTest = WindowTest;

// Hidden in the tray, the window gives back its drawing resources; shown again it draws its page as
// before, with nothing of the page stack lost, and the next hide releases again.
TEST_F(HiddenWindowReleaseTest, HidingReleasesAndShowingDrawsThePageAgain)
{
    HiddenWindowRelease& release = mainWindow->hiddenRelease();
    EXPECT_FALSE(window()->isPersistentGraphics());
    EXPECT_FALSE(window()->isPersistentSceneGraph());
    const QImage before = window()->grabWindow();
    ASSERT_FALSE(before.isNull());
    QPixmapCache::insert(QStringLiteral("cached"), QPixmap(8, 8));

    for (int round = 1; round <= 2; ++round) {
        window()->hide();
        ASSERT_TRUE(waitUntil([&] { return release.releases() == round; })) << "round " << round;
        QPixmap cached;
        EXPECT_FALSE(QPixmapCache::find(QStringLiteral("cached"), &cached));

        window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        EXPECT_EQ(navigator().routeNames(), QStringList{QStringLiteral("WelcomeGate")});
        ASSERT_NE(find(QStringLiteral("tabBody")), nullptr);
        const QImage after = window()->grabWindow();
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after.convertToFormat(QImage::Format_RGB32), before.convertToFormat(QImage::Format_RGB32))
            << "round " << round;
    }
}

// A window shown again before the hide was handled keeps everything.
TEST_F(HiddenWindowReleaseTest, AWindowShownAgainAtOnceReleasesNothing)
{
    HiddenWindowRelease& release = mainWindow->hiddenRelease();
    window()->hide();
    window()->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(release.releases(), 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
}

} // namespace
} // namespace loomtide::test
