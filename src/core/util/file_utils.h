#pragma once

#include "core/model/file_type.h"

#include <QString>

namespace loomtide {

// The text after the last "." of the whole string (directories included), lower-cased; empty when
// there is no dot.
QString fileExtension(const QString& name);

// The kind of a file by its extension.
FileType fileTypeForName(const QString& name);

// The size of the file at path, or 0 when it cannot be examined for any reason.
qint64 fileLengthOrZero(const QString& path);

// "512 B", "2 KB", "1.5 MB", "1.0 GB": powers of 1024, halves rounded up, always "." as separator.
QString formatByteSize(qint64 bytes);

} // namespace loomtide
