#pragma once

#include <QString>
#include <array>

namespace loomtide {

// The kind of a transferred file.
enum class FileType { image, video, audio, pdf, text, apk, other };

inline constexpr std::array<FileType, 7> kAllFileTypes = {
    FileType::image, FileType::video, FileType::audio, FileType::pdf, FileType::text, FileType::apk, FileType::other};

QString fileTypeName(FileType type);
// "FileType.image"
QString toString(FileType type);

// The kind read from a descriptor's "fileType": a MIME type, or (from older peers) a value name.
// No MIME type maps to audio: peers never relied on it.
FileType fileTypeFromWire(const QString& text);

// The MIME type written for a file name ("photo.PNG" -> "image/png"); "application/octet-stream"
// when the extension is unknown. A bare name without a dot is looked up as it is ("png").
QString mimeTypeOf(const QString& fileName);

} // namespace loomtide
