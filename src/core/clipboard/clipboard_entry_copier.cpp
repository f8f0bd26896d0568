#include "core/clipboard/clipboard_entry_copier.h"

#include "core/clipboard/history_file_path.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

namespace loomtide {

namespace {
// The text and the HTML of an entry's files, or the first failure's text.
struct HistoryTexts {
    std::optional<QString> text;
    std::optional<QString> html;
    QString failure;
};

QString readHistoryText(const QString& folder, const QString& name)
{
    QFile file(requireHistoryFilePath(folder, name));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1: %2").arg(name, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

// Runs on a worker thread: a received text may be hundreds of megabytes.
HistoryTexts readHistoryTexts(const QString& folder, std::optional<QString> textFile, std::optional<QString> htmlFile)
{
    HistoryTexts read;
    try {
        if (textFile) read.text = readHistoryText(folder, *textFile);
        if (htmlFile) read.html = readHistoryText(folder, *htmlFile);
    } catch (const std::exception& e) {
        read.failure = errorText(e);
    }
    return read;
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
        const std::optional<QString> htmlFile = preserveFormatting ? entry.htmlFile : std::nullopt;
        HistoryTexts read;
        if (entry.textFile || htmlFile) {
            QFuture<HistoryTexts> reading = QtConcurrent::run(&readHistoryTexts, folder, entry.textFile, htmlFile);
            read = co_await reading;
        }
        if (!read.failure.isEmpty()) throw Error(read.failure);
        const QString text = entry.textFile ? *read.text : *entry.text;
        std::optional<QString> html;
        if (htmlFile)
            html = read.html;
        else if (preserveFormatting && entry.html)
            html = entry.html;
        // The clipboard belongs to this thread; it takes the strings as they are.
        m_clipboard.writeTextAndHtml(text, html);
        if (context.isShown()) m_ui.showInfoSnackBar(successText);
    } catch (const std::exception& e) {
        if (context.isShown()) m_ui.showErrorSnackBar(errorText(e));
    }
}

} // namespace loomtide
