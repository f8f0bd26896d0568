#pragma once

#include "core/model/file_descriptor.h"
#include "core/model/file_status.h"

#include <optional>

namespace loomtide {

// One file of a receive session.
struct ReceivingFile {
    FileDescriptor file;
    FileStatus status = FileStatus::queue;
    // The one-use upload token issued for it.
    std::optional<QString> token;
    std::optional<QString> desiredName;
    // Where it was saved.
    std::optional<QString> path;
    std::optional<QString> errorMessage;

    bool operator==(const ReceivingFile&) const = default;
};

QString toString(const ReceivingFile& file);

} // namespace loomtide
