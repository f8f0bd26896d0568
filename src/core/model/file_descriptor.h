#pragma once

#include "core/model/file_type.h"
#include "core/model/json_codec.h"

#include <QString>
#include <optional>

namespace loomtide {

// One part of a paste request. Its JSON is strict and leaves absent fields out; "fileType" travels
// as the MIME type of fileName.
struct FileDescriptor {
    QString id;
    QString fileName;
    qint64 size = 0;
    FileType fileType = FileType::other;
    std::optional<QString> hash;
    // The whole text or HTML when it travels inline.
    std::optional<QString> preview;
    // Send time in milliseconds since the epoch.
    std::optional<qint64> timestamp;
    std::optional<QString> fingerprint;
    std::optional<QString> alias;

    static FileDescriptor fromJson(const Json& json);
    Json toJson() const;

    // Identity of the part: timestamp, fingerprint and alias take no part.
    bool operator==(const FileDescriptor& other) const;
};

size_t qHash(const FileDescriptor& file, size_t seed = 0);
QString toString(const FileDescriptor& file);

// Puts the descriptor codec in place; start-up calls it before any body or stored entry is decoded.
// Safe to call more than once.
void registerFileDescriptorCodec();
bool isFileDescriptorCodecRegistered();

} // namespace loomtide
