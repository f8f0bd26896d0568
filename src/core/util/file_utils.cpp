/*
 * Classifies files by name and reads and formats their sizes. The type lookup relies on the
 * extension helper for lower-casing, so its table holds lower-case keys only.
 */
#include "core/util/file_utils.h"

#include <QFileInfo>
#include <QHash>

namespace loomtide {

QString fileExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // "photo.JPG" gives "jpg"; "my.dir/readme" gives "dir/readme", which matches no known type.
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

FileType fileTypeForName(const QString& name)
{
    static const QHash<QString, FileType> byExtension = {
        {"bmp", FileType::image},  {"jpg", FileType::image},  {"jpeg", FileType::image}, {"heic", FileType::image},
        {"png", FileType::image},  {"gif", FileType::image},  {"webp", FileType::image}, {"tif", FileType::image},
        {"tiff", FileType::image}, {"mp4", FileType::video},  {"mov", FileType::video},  {"mp3", FileType::audio},
        {"wav", FileType::audio},  {"m4a", FileType::audio},  {"ogg", FileType::audio},  {"wma", FileType::audio},
        {"aac", FileType::audio},  {"flac", FileType::audio}, {"pdf", FileType::pdf},    {"txt", FileType::text},
        {"apk", FileType::apk},
    };
    // Unlisted extensions, and names without a dot, come out as other.
    return byExtension.value(fileExtension(name), FileType::other);
}

qint64 fileLengthOrZero(const QString& path)
{
    if (path.isEmpty()) return 0;
    const QFileInfo info(path);
    // A directory counts as 0, not as the size of its entry.
    if (!info.exists() || !info.isFile()) return 0;
    return info.size();
}

QString formatByteSize(qint64 bytes)
{
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = 1024 * kKiB;
    constexpr qint64 kGiB = 1024 * kMiB;
    if (bytes < kKiB) return QString::number(bytes) + QStringLiteral(" B");
    // Adding half a unit rounds halves up: 1536 bytes give 2048 / 1024, "2 KB".
    if (bytes < kMiB) return QString::number((bytes + kKiB / 2) / kKiB) + QStringLiteral(" KB");
    // Tenths, rounded half up, without overflowing for the largest sizes.
    auto tenths = [bytes](qint64 unit) { return bytes / unit * 10 + ((bytes % unit) * 10 + unit / 2) / unit; };
    const bool giga = bytes >= kGiB;
    // 1572864 bytes make 10 + 5 = 15 tenths, "1.5 MB". The unit is chosen before rounding, so one
    // byte under 1 GiB shows as "1024.0 MB".
    const qint64 t = tenths(giga ? kGiB : kMiB);
    return QString::number(t / 10) + u'.' + QString::number(t % 10) +
           (giga ? QStringLiteral(" GB") : QStringLiteral(" MB"));
}

} // namespace loomtide
