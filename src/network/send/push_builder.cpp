/*
 * Turns a clipboard into the parts of a push. sendableImage first brings the image into the format
 * it is sent in; buildPush then lists the parts with their ids, sizes and inline content, and
 * collects the bytes of those that travel as files. Nothing is written or sent here. Time and ids
 * come from the options, so a caller that fixes them gets a repeatable plan.
 */
#include "network/send/push_builder.h"

#include "core/clipboard/image_for_sending.h"
#include "core/util/error.h"
#include "network/transfer/part_file_names.h"

namespace loomtide {

namespace {
// The first byte of the PNG signature (0x89 "PNG").
constexpr unsigned char kPngFirstByte = 0x89;
} // namespace

// With 600 units and a high surrogate at index 511, a cut at 512 would strand that half without
// its partner, so 511 units are kept.
QString historyTextOf(const QString& text)
{
    if (text.size() <= kHistoryTextLength) return text;
    qsizetype cut = kHistoryTextLength;
    if (text.at(cut - 1).isHighSurrogate()) --cut;
    return text.left(cut);
}

PushPlan buildPush(const ClipboardState& clipboard, const PushOptions& options)
{
    PushPlan plan;
    // Checked first, so copied files refuse the push even when text or an image is there too.
    if (!clipboard.files.isEmpty()) {
        plan.refusal = PushRefusal::filesNotSupported;
        return plan;
    }
    const qint64 nowMs = options.now.toMSecsSinceEpoch();
    auto addPart = [&](const QString& id, const QString& fileName, FileType type, qint64 size,
                       std::optional<QString> preview) {
        SendingFile part;
        part.file.id = id;
        part.file.fileName = fileName;
        part.file.fileType = type;
        part.file.size = size;
        part.file.preview = std::move(preview);
        part.file.timestamp = nowMs;
        plan.parts.insertOrAssign(id, std::move(part));
    };
    // Inline up to the limit, otherwise a file; gives whether it went inline.
    auto addTextPart = [&](PushFile::Role role, const QString& extension, const QString& prefix,
                           const QString& content) -> std::pair<QString, bool> {
        const QString id = options.newId();
        // The limit counts UTF-16 units, while a file's size counts UTF-8 bytes: 1024 units go
        // inline with size 0 and the content as preview, whereas 1025 times é becomes a file of
        // 2050 bytes.
        if (content.size() <= kInlineLimit) {
            addPart(id, extension, FileType::text, 0, content);
            return {id, true};
        }
        const QByteArray bytes = content.toUtf8();
        addPart(id, extension, FileType::text, bytes.size(), std::nullopt);
        plan.files.push_back(
            PushFile{role, id, timestampedFileName(prefix, QStringLiteral("txt"), options.now), bytes});
        return {id, false};
    };

    // An image without bytes or without a format falls through to the text.
    if (clipboard.image && !clipboard.image->isEmpty() && clipboard.imageFormat) {
        const QString id = options.newId();
        const QString extension = imageFormatExtension(*clipboard.imageFormat);
        addPart(id, extension, FileType::image, clipboard.image->size(), std::nullopt);
        plan.files.push_back(PushFile{PushFile::Role::image, id,
                                      timestampedFileName(QStringLiteral("IMG"), extension, options.now),
                                      *clipboard.image});
        plan.imageId = id;
    } else if (clipboard.text) {
        const QString& text = *clipboard.text;
        const auto [textId, textInline] =
            addTextPart(PushFile::Role::text, QStringLiteral("txt"), QStringLiteral("TXT"), text);
        plan.textId = textId;
        // Inline text enters the history whole, so up to 1024 units; longer text keeps only its
        // beginning there, with the full text in the file.
        plan.historyText = textInline ? text : historyTextOf(text);
        if (clipboard.html && options.preserveFormatting) {
            const auto [htmlId, htmlInline] =
                addTextPart(PushFile::Role::html, QStringLiteral("html"), QStringLiteral("HTML"), *clipboard.html);
            plan.htmlId = htmlId;
            // Longer HTML is represented by its file alone.
            if (htmlInline) plan.historyHtml = *clipboard.html;
        }
    }
    // An empty string still counts as text and makes an inline part, so this refusal means there
    // was neither a usable image nor a text.
    if (plan.parts.empty()) plan.refusal = PushRefusal::clipboardEmpty;
    return plan;
}

QCoro::Task<ClipboardState> sendableImage(ClipboardState clipboard)
{
    if (!clipboard.files.isEmpty() || !clipboard.image || clipboard.image->isEmpty()) co_return clipboard;
    if (!clipboard.imageFormat) throw Error(QStringLiteral("The image has no format"));
    if (*clipboard.imageFormat == ClipboardImageFormat::png) {
        std::optional<QByteArray> jpeg = co_await normalizeImageForSending(*clipboard.image);
        // Without a result the PNG goes out unchanged. Bytes and format are replaced together so
        // that they agree.
        if (jpeg) {
            clipboard.image = std::move(*jpeg);
            clipboard.imageFormat = ClipboardImageFormat::jpeg;
        }
    } else if (*clipboard.imageFormat == ClipboardImageFormat::bmp) {
        std::optional<QByteArray> converted = co_await convertBmpForSending(*clipboard.image);
        if (converted) {
            // The conversion answers PNG or JPEG; only PNG starts with this byte.
            const bool png = !converted->isEmpty() && static_cast<unsigned char>(converted->at(0)) == kPngFirstByte;
            clipboard.image = std::move(*converted);
            clipboard.imageFormat = png ? ClipboardImageFormat::png : ClipboardImageFormat::jpeg;
        }
    }
    co_return clipboard;
}

} // namespace loomtide
