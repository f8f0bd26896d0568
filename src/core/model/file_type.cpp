/*
 * Sorts files into kinds and finds MIME types for file names. The two directions use separate
 * rules: a file name goes through an extension table, while a received type text is matched by
 * prefix or whole value, or against the kind names when it holds no slash. A round trip can
 * therefore lose the kind: "song.mp3" gives "audio/mpeg", which reads back as other.
 */
#include "core/model/file_type.h"

#include <QHash>

namespace loomtide {

QString fileTypeName(FileType type)
{
    // Indexed by the enum value, so the order must match FileType. fileTypeFromWire compares
    // against these same strings, so renaming one also changes which texts it accepts.
    static const char* const names[] = {"image", "video", "audio", "pdf", "text", "apk", "other"};
    return QString::fromLatin1(names[static_cast<int>(type)]);
}

QString toString(FileType type)
{
    return QStringLiteral("FileType.") + fileTypeName(type);
}

FileType fileTypeFromWire(const QString& text)
{
    // A slash marks a MIME type, since no kind name contains one. Matching is case-sensitive:
    // "IMAGE/png" ends as other, and so does "application/json".
    if (text.contains(u'/')) {
        if (text.startsWith(QLatin1String("image/"))) return FileType::image;
        if (text.startsWith(QLatin1String("video/"))) return FileType::video;
        if (text == QLatin1String("application/pdf")) return FileType::pdf;
        if (text.startsWith(QLatin1String("text/"))) return FileType::text;
        if (text == QLatin1String("application/vnd.android.package-archive")) return FileType::apk;
        return FileType::other;
    }
    // Without a slash the text must equal a kind name exactly: "audio" gives audio, "Audio" gives
    // other.
    for (FileType t : kAllFileTypes)
        if (fileTypeName(t) == text) return t;
    return FileType::other;
}

namespace {

// The common extensions web servers know.
const QHash<QString, QString>& mimeTable()
{
    // Keys must be lower case, because mimeTypeOf lowers an extension before the lookup.
    static const QHash<QString, QString> table = {
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"jpe", "image/jpeg"},
        {"gif", "image/gif"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"bmp", "image/bmp"},
        {"ico", "image/x-icon"},
        {"heic", "image/heic"},
        {"heif", "image/heif"},
        {"avif", "image/avif"},
        {"txt", "text/plain"},
        {"text", "text/plain"},
        {"log", "text/plain"},
        {"html", "text/html"},
        {"htm", "text/html"},
        {"css", "text/css"},
        {"csv", "text/csv"},
        {"md", "text/markdown"},
        {"xml", "application/xml"},
        {"js", "text/javascript"},
        {"json", "application/json"},
        {"pdf", "application/pdf"},
        {"apk", "application/vnd.android.package-archive"},
        {"zip", "application/zip"},
        {"gz", "application/gzip"},
        {"tar", "application/x-tar"},
        {"7z", "application/x-7z-compressed"},
        {"rar", "application/vnd.rar"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"rtf", "application/rtf"},
        {"mp4", "video/mp4"},
        {"m4v", "video/x-m4v"},
        {"mov", "video/quicktime"},
        {"webm", "video/webm"},
        {"mkv", "video/x-matroska"},
        {"avi", "video/x-msvideo"},
        {"mp3", "audio/mpeg"},
        {"wav", "audio/x-wav"},
        {"ogg", "audio/ogg"},
        {"m4a", "audio/mp4"},
        {"aac", "audio/aac"},
        {"flac", "audio/flac"},
        {"wma", "audio/x-ms-wma"},
    };
    return table;
}

} // namespace

QString mimeTypeOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Only the part after the last dot counts, so "a.tar.gz" looks up "gz". With no dot, or with
    // the dot at the end, the whole name is the key and keeps its case: "PNG" is not found, while
    // "x.PNG" is.
    const QString extension = dot >= 0 && dot + 1 < fileName.size() ? fileName.mid(dot + 1).toLower() : fileName;
    return mimeTable().value(extension, QStringLiteral("application/octet-stream"));
}

} // namespace loomtide
