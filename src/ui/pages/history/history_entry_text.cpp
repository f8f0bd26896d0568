/*
 * Turns clipboard entries into what the history list displays and what sharing hands over. Stored
 * file names are resolved against the history folder in two ways: reading a text or showing an
 * image gives an empty result for an unusable name, while the share functions call the resolver
 * that throws for images and attached files. Both share functions get their text through
 * readHistoryEntryText.
 */
#include "ui/pages/history/history_entry_text.h"

#include "core/clipboard/history_file_path.h"
#include "core/util/text_form.h"
#include "ui/kit/skeleton_date_format.h"

#include <QFile>
#include <QStringDecoder>

namespace loomtide {

QString historyEntrySubtitle(SkeletonDateFormatter& dates, bool pasted, const QDateTime& timestamp,
                             const std::optional<QString>& name, const QString& languageTag, const QTimeZone& zone)
{
    const QString direction = pasted ? QStringLiteral("↑") : QStringLiteral("↓");
    const QString date = dates.format(timestamp, QStringLiteral("yMd"), languageTag, zone);
    const QString time = dates.format(timestamp, QStringLiteral("jm"), languageTag, zone);
    const QString bullet = QStringLiteral(" • ");
    const QString when = direction + bullet + date + QLatin1Char(' ') + time;
    return name ? *name + bullet + when : when;
}

QString historyEntrySubtitle(const ClipboardEntry& entry, const std::optional<QString>& name,
                             const QString& languageTag, const QTimeZone& zone)
{
    // This formatter lives for one call, so nothing it keeps is reused; long lists should pass
    // their own to the other overload.
    SkeletonDateFormatter dates;
    return historyEntrySubtitle(dates, entry.pasted, entry.timestamp, name, languageTag, zone);
}

QString historyRowPreview(const std::optional<QString>& text)
{
    if (!text) return QStringLiteral("-");
    return leftWithoutSplitting(*text, kHistoryRowTextLength);
}

std::optional<QString> readHistoryEntryText(const ClipboardEntry& entry, const QString& historyDir)
{
    // An entry with a text file never falls back to its inline text, even when the file cannot be
    // read.
    if (!entry.textFile) return entry.text;
    const auto path = historyFilePath(historyDir, *entry.textFile);
    if (!path) return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll has no failure result of its own: a read that broke off shows only in the file's
    // error state.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    // Stateless makes a character cut off at the end of the file an error instead of holding it
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

std::optional<QString> historyImagePath(const ClipboardEntry& entry, const QString& historyDir)
{
    if (!entry.imageFile) return std::nullopt;
    return historyFilePath(historyDir, *entry.imageFile);
}

std::optional<ShareRequest> historyEntryShare(const ClipboardEntry& entry, const QString& historyDir, QRectF origin)
{
    if (entry.imageFile)
        return ShareRequest{std::nullopt, QStringList{requireHistoryFilePath(historyDir, *entry.imageFile)}, origin};
    std::optional<QString> text = readHistoryEntryText(entry, historyDir);
    if (!text) return std::nullopt;
    return ShareRequest{std::move(text), std::nullopt, origin};
}

std::optional<ShareRequest> historySelectionShare(const std::vector<ClipboardEntry>& entries, const QString& historyDir,
                                                  QRectF origin)
{
    QStringList files;
    for (const auto& entry : entries) {
        // One bad name throws out of this loop and gives up the whole request, whereas a text that
        // cannot be read is merely skipped below.
        if (entry.imageFile) files << requireHistoryFilePath(historyDir, *entry.imageFile);
        for (const QString& name : entry.files)
            files << requireHistoryFilePath(historyDir, name);
    }
    QStringList texts;
    for (const auto& entry : entries)
        if (auto text = readHistoryEntryText(entry, historyDir)) texts << *text;
    // "a" and "b" become "a\nb"; a single empty text gives an empty string, which counts as no
    // text below.
    const QString text = texts.join(QLatin1Char('\n'));

    if (!files.isEmpty())
        return ShareRequest{text.isEmpty() ? std::nullopt : std::optional<QString>(text), files, origin};
    if (!text.isEmpty()) return ShareRequest{text, std::nullopt, origin};
    return std::nullopt;
}

} // namespace loomtide
