#pragma once

#include <QString>
#include <array>

namespace loomtide {

// The format of clipboard image data. Reading the clipboard yields png, jpeg, tiff, webp or bmp;
// the others come from file extensions.
enum class ClipboardImageFormat { png, jpeg, gif, tiff, webp, svg, bmp, ico, heic, heif };

inline constexpr std::array<ClipboardImageFormat, 10> kAllClipboardImageFormats = {
    ClipboardImageFormat::png,  ClipboardImageFormat::jpeg, ClipboardImageFormat::gif, ClipboardImageFormat::tiff,
    ClipboardImageFormat::webp, ClipboardImageFormat::svg,  ClipboardImageFormat::bmp, ClipboardImageFormat::ico,
    ClipboardImageFormat::heic, ClipboardImageFormat::heif};

QString clipboardImageFormatName(ClipboardImageFormat format);
// "ClipboardImageFormat.png"
QString toString(ClipboardImageFormat format);

// The file extension of image files of that format: the name, but "jpg" for jpeg.
QString imageFormatExtension(ClipboardImageFormat format);
// The format named by a file extension (any case); everything unknown, "jpg" and "tif" included,
// is taken as jpeg.
ClipboardImageFormat imageFormatForExtension(const QString& extension);

} // namespace loomtide
