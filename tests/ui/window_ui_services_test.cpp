#include "window_fixture.h"

#include "core/model/favorite_device.h"
#include "ui/pages/clipboard/clipboard_tab_view_model.h"

namespace loomtide::test {
namespace {

using WindowUiServicesTest = WindowTest;

// What the window answers to the core and the network layers.
TEST_F(WindowUiServicesTest, WindowQueriesAndTheDialogsAnswerThroughTheNavigator)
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
    // The crop flow's busy mark lands on the clipboard tab's flag.
    ASSERT_TRUE(mainWindow->clipboardTab());
    ui->markClipboardBusy();
    EXPECT_TRUE(mainWindow->clipboardTab()->busy());
    ui->clearClipboardBusy();
    EXPECT_FALSE(mainWindow->clipboardTab()->busy());

    // The shared dialogs open as routes: a popped answer reaches the caller, a dismissal gives nothing.
    auto confirm = ui->showConfirmDialog(QStringLiteral("Cancel paste?"));
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator().depth(), 2);
    navigator().popPage(QVariant(true));
    EXPECT_EQ(runTask(std::move(confirm)), std::optional<bool>(true));
    auto sheet = ui->showMessageSheet(QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("OK"), false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(navigator().back());
    EXPECT_FALSE(runTask(std::move(sheet)).has_value());
    auto edit = ui->showTextEditDialog(QStringLiteral("  kept "));
    QCoreApplication::processEvents();
    navigator().popPage(QVariant(QStringLiteral("  kept ")));
    EXPECT_EQ(runTask(std::move(edit)), std::optional<QString>(QStringLiteral("  kept ")));
    EXPECT_FALSE(runTask(ui->pushImageCropper(ImageCropRequest{})).has_value());
    // A peer's pairing request opens its page as a route of its own, and ends when the page closes.
    auto request = ui->pushPairingRequestPage(FavoriteDevice{});
    ASSERT_TRUE(waitUntil([&] { return navigator().depth() == 2; }));
    EXPECT_EQ(navigator().routeNames().last(), QStringLiteral("PairingRequestPage"));
    EXPECT_TRUE(navigator().back());
    runTask(std::move(request));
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
