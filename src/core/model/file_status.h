#pragma once

#include <QString>

namespace loomtide {

// Progress of one file of a transfer; never stored or sent.
enum class FileStatus { queue, sending, finished, failed, skipped };

QString fileStatusName(FileStatus status);
// "FileStatus.queue"
QString toString(FileStatus status);

} // namespace loomtide
