/*
 * Turns a transfer status into text by using the enum value as an array index, so the names must
 * keep the enum's order.
 */
#include "core/model/file_status.h"

namespace loomtide {

QString fileStatusName(FileStatus status)
{
    static const char* const names[] = {"queue", "sending", "finished", "failed", "skipped"};
    return QString::fromLatin1(names[static_cast<int>(status)]);
}

QString toString(FileStatus status)
{
    return QStringLiteral("FileStatus.") + fileStatusName(status);
}

} // namespace loomtide
