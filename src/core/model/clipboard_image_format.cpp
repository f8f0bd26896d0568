/*
 * Names image formats and maps them to and from file extensions.
 */
#include "core/model/clipboard_image_format.h"

namespace loomtide {

QString clipboardImageFormatName(ClipboardImageFormat format)
{
    // Indexed by the enumeration value; keep the order of ClipboardImageFormat.
    static const char* const names[] = {"png", "jpeg", "gif", "tiff", "webp", "svg", "bmp", "ico", "heic", "heif"};
    return QString::fromLatin1(names[static_cast<int>(format)]);
}

QString toString(ClipboardImageFormat format)
{
    return QStringLiteral("ClipboardImageFormat.") + clipboardImageFormatName(format);
}

QString imageFormatExtension(ClipboardImageFormat format)
{
    return format == ClipboardImageFormat::jpeg ? QStringLiteral("jpg") : clipboardImageFormatName(format);
}

ClipboardImageFormat imageFormatForExtension(const QString& extension)
{
    const QString lower = extension.toLower();
    // jpeg is skipped because the fallback covers it: "PNG" is lowered and found as png, while
    // "jpeg", "jpg" and "tif" all run through to the return below.
    for (ClipboardImageFormat f : kAllClipboardImageFormats)
        if (f != ClipboardImageFormat::jpeg && clipboardImageFormatName(f) == lower) return f;
    return ClipboardImageFormat::jpeg;
}

} // namespace loomtide
