#include "../window_fixture.h"

#include "file_dialog_watch.h"
#include "ui/pages/clipboard/clipboard_card_model.h"

namespace loomtide::test {
namespace {

using ImagePickerWindowTest = WindowTest;

// The window's own "Image" action opens the desktop's file dialog over the main window (a Qt Quick
// window, so as its transient parent), where the window system keeps it above the window it blocks.
TEST_F(ImagePickerWindowTest, OpensOverTheMainWindow)
{
    // The offscreen platform says so when a widget dialog shows; the dialog shows all the same.
    warnings.allow(QStringLiteral("does not support propagateSizeHints"));
    ClipboardCardModel* card = mainWindow->clipboardCard();
    ASSERT_TRUE(card);
    bool shown = false;
    QWindow* transientParent = nullptr;
    const FileDialogWatch watch([&](QFileDialog& dialog) {
        shown = true;
        transientParent = dialog.windowHandle() ? dialog.windowHandle()->transientParent() : nullptr;
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
        dialog.reject();
    });
    runTask(card->runAddImage());
    ASSERT_TRUE(shown);
    EXPECT_EQ(transientParent, window());
}

} // namespace
} // namespace loomtide::test
