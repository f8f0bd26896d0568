#include "network/transfer/upload_paths.h"

#include "core/util/uuid.h"
#include "network/transfer/transfer_errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <filesystem>
#include <system_error>

namespace loomtide {

namespace {

// Beyond this many candidates the folder is hopelessly full of one name.
constexpr int kMaxNameAttempts = 10000;
// The longest file name (in bytes) that common file systems accept.
constexpr qsizetype kMaxFileNameBytes = 255;

const QString kUploadingSuffix = QStringLiteral(".uploading");

bool isReservedDeviceName(const QString& segment)
{
    static const QSet<QString> reserved = [] {
        QSet<QString> names{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
        for (int i = 1; i <= 9; ++i) {
            names.insert(QStringLiteral("COM%1").arg(i));
            names.insert(QStringLiteral("LPT%1").arg(i));
        }
        return names;
    }();
    return reserved.contains(segment.section(u'.', 0, 0).toUpper());
}

std::filesystem::path toFsPath(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

QString joinPath(const QString& folder, const QString& name)
{
    return folder + QDir::separator() + name;
}

// Keeps the leading part of text that fits in maxBytes of UTF-8, never splitting a character.
QString leadingUtf8(const QString& text, qsizetype maxBytes)
{
    QString result;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, length);
        const qsizetype pieceBytes = piece.toUtf8().size();
        if (bytes + pieceBytes > maxBytes) break;
        result += piece;
        bytes += pieceBytes;
        i += length;
    }
    return result;
}

// The first of name, name-2, name-3 ... in folder that is neither reserved nor taken. A symbolic link
// takes its name even when it leads nowhere: a write there would land wherever it points.
QString firstFreePath(const QString& folder, const QString& fileName, const QSet<QString>& reserved)
{
    for (int n = 1; n <= kMaxNameAttempts; ++n) {
        const QString candidate = n == 1 ? fileName : numberedFileName(fileName, n);
        const QString path = joinPath(folder, candidate);
        if (reserved.contains(path)) continue;
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return path;
    }
    throw Error(QStringLiteral("Could not find an available file name after %1 attempts: %2")
                    .arg(kMaxNameAttempts)
                    .arg(joinPath(folder, fileName)));
}

} // namespace

QString sanitizePathSegment(const QString& segment)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString result;
    result.reserve(segment.size());
    for (const QChar c : segment)
        result += (c.unicode() <= 0x1F || forbidden.contains(c)) ? QChar(u'_') : c;
    while (!result.isEmpty() && (result.endsWith(u' ') || result.endsWith(u'.')))
        result.chop(1);
    if (isReservedDeviceName(result)) result.prepend(u'_');
    if (result.isEmpty()) return QStringLiteral("_");
    return result;
}

QString safeRelativePath(const QString& name)
{
    QString normalized = name;
    normalized.replace(u'\\', u'/');
    QStringList pieces;
    for (const QString& piece : normalized.split(u'/')) {
        if (piece.isEmpty() || piece == u"." || piece == u"..") continue;
        const QString clean = sanitizePathSegment(piece);
        if (clean.isEmpty() || clean == u"." || clean == u"..") continue;
        pieces << clean;
    }
    if (pieces.isEmpty()) return QStringLiteral("file");
    return pieces.join(u'/');
}

QString numberedFileName(const QString& name, int n)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    QString stem = dot < 0 ? name : name.left(dot);
    const std::optional<QString> extension = dot < 0 ? std::nullopt : std::optional(name.mid(dot + 1).toLower());
    static const QRegularExpression numbered(QStringLiteral("^(.*)(?:-(\\d+))$"));
    if (const QRegularExpressionMatch match = numbered.match(stem); match.hasMatch()) stem = match.captured(1);
    QString result = stem + u'-' + QString::number(n);
    if (extension) result += u'.' + *extension;
    return result;
}

QString uniqueDestinationPath(const QString& desiredName, const QString& directory, const QSet<QString>& reserved)
{
    QStringList pieces = safeRelativePath(desiredName).split(u'/');
    const QString fileName = pieces.takeLast();
    QString folder = directory;
    for (const QString& piece : pieces)
        folder = joinPath(folder, piece);
    if (!QDir().mkpath(folder)) throw Error(QStringLiteral("Could not create folder: ") + folder);

    return firstFreePath(folder, fileName, reserved);
}

QString uniqueFilePath(const QString& name, const QString& directory)
{
    QStringList pieces = safeRelativePath(name).split(u'/');
    const QString fileName = pieces.takeLast();
    QString folder = directory;
    for (const QString& piece : pieces)
        folder = joinPath(folder, piece);
    // A folder that cannot be made shows as a failed write of the file, which the push survives.
    QDir().mkpath(folder);
    return firstFreePath(folder, fileName, {});
}

QString temporaryUploadPath(const QString& destination, const QString& sessionId)
{
    const QFileInfo info(destination);
    const QString tail = u'.' + sessionId + u'.' + uuidV4() + kUploadingSuffix;
    // A long destination name must not make the temporary name too long to create.
    const qsizetype room = kMaxFileNameBytes - 1 - tail.toUtf8().size();
    return joinPath(info.path(), u'.' + leadingUtf8(info.fileName(), room) + tail);
}

void moveIntoPlace(const QString& destination, const QString& temporaryPath)
{
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
        throw TransferException(QStringLiteral("WRITE_FAILED"),
                                QStringLiteral("Destination already exists: ") + destination);
    std::error_code renameError;
    std::filesystem::rename(toFsPath(temporaryPath), toFsPath(destination), renameError);
    if (!renameError) return;
    // Another volume: copy, then drop the temporary file.
    std::error_code copyError;
    std::filesystem::copy_file(toFsPath(temporaryPath), toFsPath(destination), copyError);
    if (copyError) {
        // A file that appeared there meanwhile is not ours to delete.
        if (copyError != std::errc::file_exists) deleteIfExists(destination);
        throw Error(QString::fromStdString(copyError.message()) + QStringLiteral(": ") + destination);
    }
    deleteIfExists(temporaryPath);
}

void deleteIfExists(const QString& path)
{
    std::error_code ignored;
    std::filesystem::remove(toFsPath(path), ignored);
}

int deleteLeftoverUploads(const QString& directory)
{
    if (directory.isEmpty() || !QFileInfo(directory).isDir()) return 0;
    int deleted = 0;
    QDirIterator it(directory, {QStringLiteral(".*") + kUploadingSuffix}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFile::remove(path)) ++deleted;
    }
    return deleted;
}

} // namespace loomtide
