#pragma once

#include "core/model/file_descriptor.h"
#include "core/model/file_status.h"

#include <QByteArray>
#include <optional>

namespace loomtide {

// One part of a send session.
struct SendingFile {
    FileDescriptor file;
    FileStatus status = FileStatus::queue;
    // The upload token the peer issued for it.
    std::optional<QString> token;
    std::optional<QByteArray> thumbnail;
    // The local file to upload.
    std::optional<QString> path;
    // The content to upload when there is no file.
    std::optional<QByteArray> bytes;
    std::optional<QString> errorMessage;

    bool operator==(const SendingFile&) const = default;
};

// Thumbnail and bytes print as their byte counts.
QString toString(const SendingFile& file);

} // namespace loomtide
