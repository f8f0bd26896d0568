#include "core/clipboard/clipboard_entry_copier.h"

#include "core/clipboard/history_file_path.h"

#include <QFile>

namespace loomtide {

namespace {
QString readHistoryText(const QString& folder, const QString& name)
{
    QFile file(requireHistoryFilePath(folder, name));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1: %2").arg(name, file.errorString()));
    return QString::fromUtf8(file.readAll());
}
} // namespace

QCoro::Task<> ClipboardEntryCopier::copyEntryToClipboard(ClipboardEntry entry, ScreenRef context, QString successText)
{
    try {
        const bool preserveFormatting = m_preferences.getPreserveFormatting();
        const QString folder = m_preferences.historyDirectory();
        if (entry.imageFile) {
            const QString path = requireHistoryFilePath(folder, *entry.imageFile);
            const bool copied = co_await m_shell.copyImage(path);
            Q_UNUSED(copied);
            if (context.isShown()) m_ui.showInfoSnackBar(successText);
            co_return;
        }
        if (!entry.text && !entry.textFile) co_return;
        // With a text file the inline text is only a preview.
        const QString text = entry.textFile ? readHistoryText(folder, *entry.textFile) : *entry.text;
        std::optional<QString> html;
        if (preserveFormatting && entry.htmlFile)
            html = readHistoryText(folder, *entry.htmlFile);
        else if (preserveFormatting && entry.html)
            html = entry.html;
        m_clipboard.writeTextAndHtml(text, html);
        if (context.isShown()) m_ui.showInfoSnackBar(successText);
    } catch (const std::exception& e) {
        if (context.isShown()) m_ui.showErrorSnackBar(errorText(e));
    }
}

} // namespace loomtide
