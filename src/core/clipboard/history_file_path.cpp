/*
 * Checks a relative history name twice: first as cleaned text, with any ".." folded away, then, if
 * something lies there, with links resolved. Failing either check gives no path, which
 * requireHistoryFilePath turns into an exception.
 */
#include "core/clipboard/history_file_path.h"

#include "core/util/error.h"

#include <QDir>
#include <QFileInfo>

namespace loomtide {

namespace {
bool isInside(const QString& path, const QString& dir)
{
    // The closing slash stops siblings from matching: for /a/hist, /a/history/x is refused, and so
    // is /a/hist itself.
    const QString prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    return path.startsWith(prefix);
}
} // namespace

std::optional<QString> historyFilePath(const QString& historyDir, const QString& relativePath)
{
    if (historyDir.isEmpty() || relativePath.isEmpty() || QDir::isAbsolutePath(relativePath)) return std::nullopt;
    const QString base = QDir::cleanPath(QDir(historyDir).absolutePath());
    const QString full = QDir::cleanPath(base + QLatin1Char('/') + relativePath);
    if (!isInside(full, base)) return std::nullopt;

    // A link inside the folder must not lead out of it either.
    const QFileInfo info(full);
    // A dangling link does not count as existing, hence isSymLink; its canonical path is empty, so
    // it is refused.
    if (info.exists() || info.isSymLink()) {
        const QString canonicalBase = QFileInfo(base).canonicalFilePath();
        const QString canonical = info.canonicalFilePath();
        if (canonicalBase.isEmpty() || canonical.isEmpty() || !isInside(canonical, canonicalBase)) return std::nullopt;
    }
    return full;
}

QString requireHistoryFilePath(const QString& historyDir, const QString& relativePath)
{
    auto path = historyFilePath(historyDir, relativePath);
    if (!path) throw Error(QStringLiteral("File outside the history folder: %1").arg(relativePath));
    return *path;
}

} // namespace loomtide
