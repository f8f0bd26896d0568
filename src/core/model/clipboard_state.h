#pragma once

#include "core/model/clipboard_image_format.h"
#include "core/model/clipboard_summary_texts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace loomtide {

// The local clipboard as last read.
struct ClipboardState {
    std::optional<QString> text;
    std::optional<QString> html;
    // Encoded image data.
    std::optional<QByteArray> image;
    std::optional<ClipboardImageFormat> imageFormat;
    // Paths of files on the clipboard.
    QStringList files;

    // Longest text shown in a preview, in UTF-16 units.
    static constexpr qsizetype kPreviewLength = 20480;

    // Text alone: no image and no files.
    bool isText() const;
    // HTML alone is no content.
    bool hasContent() const;
    // The text, cut at kPreviewLength and marked with "\n..." when longer.
    std::optional<QString> textPreview() const;
    // One line: files win over an image and an image over text; HTML never shows.
    QString describe(const ClipboardSummaryTexts& texts) const;

    // Field by field; an image that shares its buffer with the other one is equal unread.
    bool operator==(const ClipboardState& other) const;
};

// Equal bytes. Arrays that share one buffer are equal without reading it: a refresh that finds the
// same image of a GiB would otherwise compare it with itself, which takes seconds.
bool sameBytes(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b);

// Shows at most 64 characters of the text and only the sizes of HTML and image.
QString toString(const ClipboardState& state);

} // namespace loomtide
