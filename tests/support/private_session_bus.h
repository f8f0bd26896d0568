#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>

namespace loomtide::test {

// A session bus of the test's own: a dbus-daemon that ends with the test. The connections made
// through connect() are closed before it goes.
class PrivateSessionBus {
public:
    PrivateSessionBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
        if (!m_daemon.waitForStarted()) return;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateSessionBus()
    {
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon did not start.
    QString address() const { return m_address; }
    // Why it did not (scripts/install-deps installs dbus).
    QString failure() { return m_daemon.errorString() + " " + QString::fromUtf8(m_daemon.readAllStandardError()); }

    QDBusConnection connect(const QString& name)
    {
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace loomtide::test
