/*
 * Turns start at login on or off by creating or deleting a desktop entry in the autostart folder
 * under the configuration folder. The file's existence is the whole setting; its content is not
 * read back. setEnabled compares that with the wish, and the create and delete steps report
 * failure by throwing, which setEnabled logs and turns into false.
 */
#include "desktop/platform/auto_start_helper.h"

#include "core/util/atomic_file.h"
#include "core/util/error.h"
#include "core/util/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace loomtide {

namespace {

// The string escapes every value of a desktop entry takes.
QString escapeEntryString(const QString& text)
{
    // Built in a single pass, so the backslashes added here are not escaped again.
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

} // namespace

// Three layers apply in turn: quoting for the Exec key, the string escapes of the entry file, then
// doubled percent signs, because a single one starts a field code. A backslash in the path becomes
// two by quoting and four by escaping; a dollar sign ends up behind two backslashes, and "50%"
// becomes "50%%".
QString desktopEntryExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return escapeEntryString(quoted).replace(QLatin1Char('%'), QStringLiteral("%%"));
}

QByteArray autostartEntryText(const QString& appName, const QString& executablePath)
{
    // Both values go into one arg() call, which replaces the markers in a single pass: a name that
    // contains "%2" stays as it is, where chained calls would put the path into it.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2 /startup\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(escapeEntryString(appName), desktopEntryExecArgument(executablePath));
    return text.toUtf8();
}

XdgAutoStartHelper::XdgAutoStartHelper()
    : XdgAutoStartHelper(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                         QCoreApplication::applicationName(), QCoreApplication::applicationFilePath())
{}

XdgAutoStartHelper::XdgAutoStartHelper(QString configFolder, QString appName, QString executablePath)
    : m_configFolder(std::move(configFolder)), m_appName(std::move(appName)),
      m_executablePath(std::move(executablePath))
{}

QString XdgAutoStartHelper::entryPath() const
{
    // The application name is the file name, so a changed name no longer finds an entry made under
    // the old one.
    return m_configFolder + QStringLiteral("/autostart/") + m_appName + QStringLiteral(".desktop");
}

QCoro::Task<bool> XdgAutoStartHelper::setEnabled(bool enabled)
{
    try {
        const bool exists = QFileInfo::exists(entryPath());
        // An entry that exists is never rewritten, even when it names another executable.
        if (exists && !enabled)
            deleteEntry();
        else if (!exists && enabled)
            createEntry();
        // Also true when the entry was already in the wanted state and nothing was done.
        co_return true;
    } catch (const std::exception& e) {
        Logger::get(QStringLiteral("AutoStartHelper"))
            .warning(QStringLiteral("Failed to save auto start in registry"), errorText(e));
        co_return false;
    }
}

void XdgAutoStartHelper::createEntry() const
{
    const QString folder = QFileInfo(entryPath()).absolutePath();
    // The autostart folder may not exist yet in a new profile; mkpath also succeeds when it is
    // already there.
    if (!QDir().mkpath(folder)) throw Error(QStringLiteral("Cannot create the folder ") + folder);
    writeFileAtomically(entryPath(), autostartEntryText(m_appName, m_executablePath));
}

void XdgAutoStartHelper::deleteEntry() const
{
    QFile file(entryPath());
    // remove() reports failure only by its result, so it is turned into an exception for
    // setEnabled to catch.
    if (!file.remove()) throw Error(file.errorString());
}

} // namespace loomtide
