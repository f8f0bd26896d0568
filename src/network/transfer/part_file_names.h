#pragma once

#include <QDateTime>
#include <QString>

namespace loomtide {

// prefix + "_" + local date and time as yyyy-MM-dd_hh.mm.ss + "." + extension, as in
// "IMG_2026-12-14_20.31.12.png". Peers name clipboard parts by their extension alone.
QString timestampedFileName(const QString& prefix, const QString& extension, const QDateTime& time);

// The path relative to directory when it lies directly under it (joined by the platform's
// separator); otherwise the path unchanged.
QString stripDirectoryPrefix(const QString& path, const QString& directory);

} // namespace loomtide
