/*
 * Compares, classifies and summarises a clipboard reading. The comparison leaves the image to
 * sameBytes, which avoids reading shared buffers. The test for content and the one-line summary
 * both build on isText, so a change to what counts as text reaches them too.
 */
#include "core/model/clipboard_state.h"

#include "core/util/file_utils.h"
#include "core/util/text_form.h"

namespace loomtide {

bool sameBytes(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b)
{
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->size() != b->size()) return false;
    // Sizes are already equal here, so the same start address proves the same bytes.
    return a->constData() == b->constData() || *a == *b;
}

bool ClipboardState::operator==(const ClipboardState& other) const
{
    // The image comes last, so its bytes are compared only when all other fields agree.
    return text == other.text && html == other.html && imageFormat == other.imageFormat && files == other.files &&
           sameBytes(image, other.image);
}

bool ClipboardState::isText() const
{
    return !image && files.isEmpty() && text.has_value();
}

bool ClipboardState::hasContent() const
{
    return isText() || image.has_value() || !files.isEmpty();
}

std::optional<QString> ClipboardState::textPreview() const
{
    // At exactly 20480 units the text is returned whole; at 20481 it is cut, and the marker comes
    // on top of that limit.
    if (!text || text->size() <= kPreviewLength) return text;
    return leftWithoutSplitting(*text, kPreviewLength) + QStringLiteral("\n...");
}

QString ClipboardState::describe(const ClipboardSummaryTexts& texts) const
{
    if (!files.isEmpty()) {
        qint64 total = 0;
        for (const QString& path : files)
            total += fileLengthOrZero(path);
        return texts.fileCount(static_cast<int>(files.size()), formatByteSize(total));
    }
    if (!image) {
        // isText also guarantees that text can be dereferenced; HTML alone ends up as empty.
        if (isText()) return texts.textSize(formatByteSize(utf8Length(*text)));
        return texts.empty();
    }
    return texts.imageSize(formatByteSize(image->size()));
}

QString toString(const ClipboardState& s)
{
    return RecordText("ClipboardState")
        .raw("text", s.text ? leftWithoutSplitting(*s.text, 64) : QStringLiteral("null"))
        .raw("html", s.html ? formatByteSize(s.html->size()) : QStringLiteral("null"))
        .raw("image", s.image ? formatByteSize(s.image->size()) : QStringLiteral("null"))
        .raw("imageFormat", s.imageFormat ? imageFormatExtension(*s.imageFormat) : QStringLiteral("null"))
        .field("files", s.files)
        .str();
}

} // namespace loomtide
