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

// A cut name keeps an extension up to this long; a longer one is no extension a user would know.
constexpr qsizetype kMaxKeptExtensionBytes = 32;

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

qsizetype utf8Size(const QString& text)
{
    return QStringView(text).toUtf8().size();
}

// Keeps the leading part of text that fits in maxBytes of UTF-8, never splitting a character.
QString leadingUtf8(const QString& text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t c = text.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const qsizetype size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + size > maxBytes) break;
        bytes += size;
        i += length;
    }
    return text.left(i);
}

// Invisible characters that reorder what follows them: "photo" U+202E "gnp.exe" shows as
// "photoexe.png".
bool isBidiControl(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void chopTrailingBlanksAndDots(QString& text)
{
    while (!text.isEmpty() && (text.endsWith(u' ') || text.endsWith(u'.')))
        text.chop(1);
}

// A name split at its last full stop.
struct NameParts {
    QString stem;
    std::optional<QString> extension;
};

NameParts splitName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return {name, std::nullopt};
    return {name.left(dot), name.mid(dot + 1)};
}

// Split for numbering: the stem without a number it already ends in, the extension in lower case.
NameParts numberedParts(const QString& name)
{
    NameParts parts = splitName(name);
    if (parts.extension) parts.extension = parts.extension->toLower();
    static const QRegularExpression numbered(QStringLiteral("^(.*)(?:-(\\d+))$"));
    if (const QRegularExpressionMatch match = numbered.match(parts.stem); match.hasMatch())
        parts.stem = match.captured(1);
    return parts;
}

// name (n = 1) or its n-th numbered form, cut to kMaxFileNameBytes. The stem gives way and a short
// extension stays; a name whose extension cannot stay whole keeps no full stop at all, so no cut can
// leave it showing a shorter or an earlier extension instead.
QString fittedName(const QString& name, int n)
{
    const QString whole = n == 1 ? name : numberedFileName(name, n);
    if (utf8Size(whole) <= kMaxFileNameBytes) return whole;

    const NameParts parts = n == 1 ? splitName(name) : numberedParts(name);
    const QString number = n == 1 ? QString() : u'-' + QString::number(n);
    if (parts.extension && utf8Size(*parts.extension) <= kMaxKeptExtensionBytes) {
        const qsizetype room = kMaxFileNameBytes - utf8Size(number) - 1 - utf8Size(*parts.extension);
        return leadingUtf8(parts.stem, room) + number + u'.' + *parts.extension;
    }
    QString plain = parts.extension ? parts.stem + u'_' + *parts.extension : parts.stem;
    plain.replace(u'.', u'_');
    QString cut = leadingUtf8(plain, kMaxFileNameBytes - utf8Size(number));
    chopTrailingBlanksAndDots(cut);
    if (cut.isEmpty()) cut = QStringLiteral("_");
    return cut + number;
}

// A name that fits and that the start-up cleanup never takes for a temporary upload.
QString candidateName(const QString& name, int n)
{
    const QString fitted = fittedName(name, n);
    if (!isTemporaryUploadName(fitted)) return fitted;
    return fittedName(u'_' + name, n);
}

// The first of name, name-2, name-3 ... in folder that is neither reserved nor taken. A symbolic link
// takes its name even when it leads nowhere: a write there would land wherever it points.
QString firstFreePath(const QString& folder, const QString& fileName, const QSet<QString>& reserved)
{
    for (int n = 1; n <= kMaxNameAttempts; ++n) {
        const QString candidate = candidateName(fileName, n);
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
        result += (c.unicode() <= 0x1F || isBidiControl(c.unicode()) || forbidden.contains(c)) ? QChar(u'_') : c;
    chopTrailingBlanksAndDots(result);
    if (isReservedDeviceName(result)) result.prepend(u'_');
    if (result.isEmpty()) return QStringLiteral("_");
    return candidateName(result, 1);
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
    const NameParts parts = numberedParts(name);
    QString result = parts.stem + u'-' + QString::number(n);
    if (parts.extension) result += u'.' + *parts.extension;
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

bool isTemporaryUploadName(const QString& fileName)
{
    static const QRegularExpression form(QStringLiteral("^\\..*\\.[0-9a-f]{32}\\.[0-9a-f]{32}\\.uploading$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    return form.match(fileName).hasMatch();
}

int deleteLeftoverUploads(const QString& directory)
{
    if (directory.isEmpty() || !QFileInfo(directory).isDir()) return 0;
    int deleted = 0;
    QDirIterator it(directory, {QStringLiteral(".*") + kUploadingSuffix}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Only what an upload itself names so: a received file never takes that form.
        if (isTemporaryUploadName(it.fileName()) && QFile::remove(path)) ++deleted;
    }
    return deleted;
}

QString relativeToDirectory(const QString& message, const QString& directory)
{
    if (directory.isEmpty()) return message;
    QString result = message;
    result.replace(directory + QDir::separator(), QString());
    if (result.endsWith(directory)) result = result.left(result.size() - directory.size()) + u'.';
    return result;
}

} // namespace loomtide
