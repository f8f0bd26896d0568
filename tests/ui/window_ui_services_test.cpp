#include "window_fixture.h"

#include "core/model/favorite_device.h"

namespace loomtide::test {
namespace {

using WindowUiServicesTest = WindowTest;

// What the window answers to the core and the network layers.
TEST_F(WindowUiServicesTest, WindowQueriesAndTheUntilNowDismissedDialogs)
{
    EXPECT_TRUE(runTask(ui->isWindowVisible()));
    EXPECT_FALSE(runTask(ui->isWindowMinimized()));
    window()->hide();
    EXPECT_FALSE(runTask(ui->isWindowVisible()));
    runTask(ui->showAndFocusWindow());
    EXPECT_TRUE(runTask(ui->isWindowVisible()));

    std::vector<ThemeBrightness> frames;
    ui->setFrameBrightnessSetter([&](ThemeBrightness b) { frames.push_back(b); });
    runTask(ui->applySystemBarsStyle(ThemeBrightness::dark));
    EXPECT_EQ(frames, std::vector<ThemeBrightness>{ThemeBrightness::dark});

    ui->selectHomeTab(3);
    EXPECT_EQ(ui->homeTab(), 3);
    ui->selectHomeTab(9);
    EXPECT_EQ(ui->homeTab(), 4);
    ui->markClipboardBusy();
    EXPECT_TRUE(ui->clipboardBusy());
    ui->clearClipboardBusy();
    EXPECT_FALSE(ui->clipboardBusy());

    EXPECT_FALSE(runTask(ui->showConfirmDialog(QStringLiteral("Cancel paste?"))).has_value());
    EXPECT_FALSE(runTask(ui->showMessageSheet(QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("OK"), false))
                     .has_value());
    EXPECT_FALSE(runTask(ui->showTextEditDialog(std::nullopt)).has_value());
    EXPECT_FALSE(runTask(ui->pushImageCropper(ImageCropRequest{})).has_value());
    runTask(ui->pushPairingRequestPage(FavoriteDevice{}));
    EXPECT_EQ(navigator().depth(), 1);
}

TEST_F(WindowUiServicesTest, HideSnackBarClosesTheShownBar)
{
    ui->showInfoSnackBar(QStringLiteral("Server restarted"));
    EXPECT_TRUE(snackBars().isShown());
    ui->hideSnackBar();
    EXPECT_FALSE(snackBars().isShown());
    ASSERT_TRUE(waitUntil([&] { return !snackHost()->isVisible(); }));
}

} // namespace
} // namespace loomtide::test
