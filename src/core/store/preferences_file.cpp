/*
 * Loads and replaces the settings file without throwing away content it cannot use. load takes a
 * missing file as empty settings, but a failed read is an error, and content that is not a JSON
 * object is renamed before empty settings are returned. save and copyAside both end in the
 * writeAtomically overload that takes parts, which creates the folder, sets the permissions and
 * adds the path to error messages. Failures found here are thrown as Error.
 */
#include "core/store/preferences_file.h"

#include "core/model/json_parse.h"
#include "core/util/atomic_file.h"
#include "core/util/error.h"
#include "core/util/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace loomtide {

namespace {

const Logger kFileLog = Logger::get(QStringLiteral("Preferences"));

constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The execute bit is what allows files inside a folder to be opened on Unix.
constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

void ensureFolder(const QString& folder)
{
    QDir dir(folder);
    // An existing folder keeps the permissions it has.
    if (dir.exists()) return;
    const QString parent = QFileInfo(dir.absolutePath()).absolutePath();
    // Only the last folder gets the owner-only permissions; missing parents are created with the
    // default ones.
    if (!QDir().mkpath(parent) || !QDir().mkdir(dir.absolutePath(), kOwnerOnlyFolder))
        throw Error(QStringLiteral("Failed to create the data folder %1").arg(folder));
}

} // namespace

nlohmann::ordered_json PreferencesFile::load()
{
    QFile file(m_path);
    if (!file.exists()) return nlohmann::ordered_json::object();
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Failed to read the preferences file %1: %2").arg(m_path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll reports no failure itself. Without this test a read cut short would look like
    // damaged JSON and a good file would be moved aside.
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Failed to read the preferences file %1: %2").arg(m_path, file.errorString()));
    // Closed before the rename below, because Windows refuses to rename a file that is open this
    // way.
    file.close();

    std::optional<nlohmann::ordered_json> parsed =
        parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // Valid JSON of another kind, such as an array or a number, is treated like text that does not
    // parse.
    if (parsed && parsed->is_object()) return std::move(*parsed);

    const QString aside = freeSidePath(QString());
    // Returning empty settings with the old file still in place would let the next save overwrite
    // it, so a failed rename has to stop the load.
    if (!QFile::rename(m_path, aside))
        throw Error(QStringLiteral("The preferences file %1 is damaged and could not be moved aside").arg(m_path));
    kFileLog.warning(QStringLiteral("The preferences file was not readable as settings; it was moved to %1 and new "
                                    "settings were started")
                         .arg(QDir::toNativeSeparators(aside)));
    return nlohmann::ordered_json::object();
}

void PreferencesFile::save(const PreferencesDocument& document)
{
    // Written from the document's pieces as they are: the whole text is never put together.
    writeAtomically(m_path, document.parts(), m_beforeCommit);
}

QString PreferencesFile::copyAside()
{
    QFile file(m_path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Failed to read the preferences file %1: %2").arg(m_path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Failed to read the preferences file %1: %2").arg(m_path, file.errorString()));
    const QString aside = freeSidePath(QStringLiteral(".bak"));
    writeAtomically(aside, bytes);
    return aside;
}

void PreferencesFile::writeAtomically(const QString& path, const QByteArray& bytes,
                                      const std::function<void()>& beforeCommit)
{
    writeAtomically(path, std::vector<QByteArrayView>{QByteArrayView(bytes)}, beforeCommit);
}

void PreferencesFile::writeAtomically(const QString& path, const std::vector<QByteArrayView>& parts,
                                      const std::function<void()>& beforeCommit)
{
    ensureFolder(QFileInfo(path).absolutePath());
    AtomicWriteOptions options;
    options.permissions = kOwnerOnlyFile;
    // The test hook's own failure reaches the caller as it is.
    bool hookFailed = false;
    if (beforeCommit) {
        options.beforeCommit = [&beforeCommit, &hookFailed] {
            // Raised before the hook and lowered after it, so it stays true only if the hook
            // threw.
            hookFailed = true;
            beforeCommit();
            hookFailed = false;
        };
    }
    try {
        writeFileAtomically(path, parts, options);
    } catch (const Error& error) {
        // A plain throw passes the hook's own error on unchanged; other Errors are wrapped with
        // the path below.
        if (hookFailed) throw;
        throw Error(QStringLiteral("Failed to write %1: %2").arg(path, error.message()));
    }
}

QString PreferencesFile::freeSidePath(const QString& suffix) const
{
    // The stamp counts whole seconds, so a second side file made within the same second gets -1
    // before the suffix, the next one -2, and so on.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = m_path + QLatin1Char('.') + stamp + suffix;
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = m_path + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n) + suffix;
    return candidate;
}

} // namespace loomtide
