#include "desktop/save_file_dialog.h"
#include "file_dialog_watch.h"
#include "run_task.h"

#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

using namespace loomtide;
using loomtide::test::runTask;

namespace {

// Runs the dialog from the main window, answers it with `answer` once it shows, and returns what it
// gave; `seen` is the dialog as it was shown.
std::optional<QString> askOver(QWindow* parent, const QString& suggested,
                               const std::function<void(QFileDialog&)>& answer, QPointer<QFileDialog>& seen)
{
    const test::FileDialogWatch watch([&](QFileDialog& dialog) {
        seen = &dialog;
        answer(dialog);
    });
    return runTask(askSaveFilePath(parent, suggested));
}

} // namespace

// The save dialog opens over the main window (a Qt Quick window, so a transient parent rather than
// a parent widget), offers the suggested name, and answers with the chosen path or nothing.
TEST(SaveFileDialog, OpensOverTheMainWindowAndGivesTheChosenPath)
{
    QWindow main;
    main.resize(400, 300);
    main.show();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("de.json"));

    QPointer<QFileDialog> seen;
    QString offered;
    QWindow* transientParent = nullptr;
    const std::optional<QString> chosen = askOver(
        &main, QStringLiteral("de.json"),
        [&](QFileDialog& dialog) {
            offered = dialog.selectedFiles().value(0);
            transientParent = dialog.windowHandle() ? dialog.windowHandle()->transientParent() : nullptr;
            EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
            dialog.selectFile(target);
            static_cast<QDialog&>(dialog).accept();
        },
        seen);
    EXPECT_EQ(transientParent, &main);
    EXPECT_TRUE(offered.endsWith(QStringLiteral("/de.json"))) << offered.toStdString();
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, target);

    const std::optional<QString> cancelled = askOver(
        &main, QStringLiteral("de.json"), [](QFileDialog& dialog) { dialog.reject(); }, seen);
    EXPECT_FALSE(cancelled.has_value());
}
