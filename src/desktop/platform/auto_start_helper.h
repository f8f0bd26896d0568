#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace loomtide {

// Starts the application when the user logs in, hidden in the tray ("/startup").
class AutoStartHelper {
public:
    virtual ~AutoStartHelper() = default;
    // True when the system's state now matches or already matched; false after logging a failure.
    virtual QCoro::Task<bool> setEnabled(bool enabled) = 0;
};

// An XDG autostart entry: <config folder>/autostart/<application name>.desktop.
class XdgAutoStartHelper final : public AutoStartHelper {
public:
    // The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), the application's name and
    // the running executable.
    XdgAutoStartHelper();
    XdgAutoStartHelper(QString configFolder, QString appName, QString executablePath);

    QCoro::Task<bool> setEnabled(bool enabled) override;
    QString entryPath() const;

private:
    void createEntry() const;
    void deleteEntry() const;

    QString m_configFolder;
    QString m_appName;
    QString m_executablePath;
};

// One argument of an Exec line as the file holds it: in double quotes with ", `, $ and \ escaped,
// then the file's own string escapes; % doubled so it is no field code.
QString desktopEntryExecArgument(const QString& argument);

// The whole autostart entry for that executable.
QByteArray autostartEntryText(const QString& appName, const QString& executablePath);

} // namespace loomtide
