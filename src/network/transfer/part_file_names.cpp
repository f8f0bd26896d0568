/*
 * Builds and shortens file names by string work alone, without touching the disk.
 */
#include "network/transfer/part_file_names.h"

#include <QDir>

namespace loomtide {

QString timestampedFileName(const QString& prefix, const QString& extension, const QDateTime& time)
{
    return prefix + u'_' + time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss")) + u'.' + extension;
}

QString stripDirectoryPrefix(const QString& path, const QString& directory)
{
    // The separator keeps "/a/b" from matching "/a/bc/x", while "/a/b/x" gives "x".
    const QString prefix = directory + QDir::separator();
    if (path.startsWith(prefix)) return path.mid(prefix.size());
    return path;
}

} // namespace loomtide
