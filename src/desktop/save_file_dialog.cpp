#include "desktop/save_file_dialog.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QWindow>

namespace loomtide {

QCoro::Task<std::optional<QString>> askSaveFilePath(QWindow* parent, QString suggestedName)
{
    QPointer<QFileDialog> dialog = new QFileDialog();
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    if (parent) {
        // The main window is a Qt Quick window, not a widget: the dialog's own window takes it as
        // transient parent, which the desktop's native dialog is handed as well.
        dialog->winId();
        if (QWindow* handle = dialog->windowHandle()) handle->setTransientParent(parent);
    }
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog) co_return std::nullopt;
    const QStringList files = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    if (files.isEmpty() || files.first().isEmpty()) co_return std::nullopt;
    co_return files.first();
}

} // namespace loomtide
