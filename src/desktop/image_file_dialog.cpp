#include "desktop/image_file_dialog.h"

#include "i18n/locale_settings.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>
#include <QWindow>

namespace loomtide {

namespace {

// "Image (*.png *.jpg ...)": every format this machine can read.
QString imageNameFilter()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QStringLiteral("%1 (%2)").arg(catalog().clipboardActions()->image(), patterns.join(QLatin1Char(' ')));
}

} // namespace

QCoro::Task<std::optional<QString>> pickImageFile(QWindow* parent)
{
    QPointer<QFileDialog> dialog = new QFileDialog();
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(imageNameFilter());
    const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty()) dialog->setDirectory(pictures.first());
    if (parent) {
        // The main window is a Qt Quick window, not a widget: the dialog's own window takes it as
        // transient parent.
        dialog->winId();
        if (QWindow* handle = dialog->windowHandle()) handle->setTransientParent(parent);
    }
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog) co_return std::nullopt;
    const QStringList files = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    dialog->deleteLater();
    if (files.isEmpty()) co_return std::nullopt;
    co_return files.first();
}

} // namespace loomtide
