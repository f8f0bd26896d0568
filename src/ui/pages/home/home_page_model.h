#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace loomtide {

// This device as the home page knows it: its name, its server and its fingerprint, and whether
// start-up has finished its first work.
class HomePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window makes the home page's model")
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)
    Q_PROPERTY(bool serverRunning READ serverRunning NOTIFY changed)
    Q_PROPERTY(int port READ port NOTIFY changed)
    // The server-down state shows only once start-up has had its chance to start the server.
    Q_PROPERTY(bool serverDown READ serverDown NOTIFY changed)
    Q_PROPERTY(QString fingerprint READ fingerprint NOTIFY changed)
    // The fingerprint in groups of four characters, easier to compare between two screens.
    Q_PROPERTY(QString fingerprintGroups READ fingerprintGroups NOTIFY changed)
public:
    struct Snapshot {
        QString deviceName;
        bool serverRunning = false;
        int port = 0;
        QString fingerprint;
    };

    explicit HomePageModel(std::function<Snapshot()> read, QObject* parent = nullptr);

    QString deviceName() const { return m_snapshot.deviceName; }
    bool serverRunning() const { return m_snapshot.serverRunning; }
    int port() const { return m_snapshot.port; }
    bool serverDown() const { return m_initialised && !m_snapshot.serverRunning; }
    QString fingerprint() const { return m_snapshot.fingerprint; }
    QString fingerprintGroups() const;

    void setInitialised();
    bool isInitialised() const { return m_initialised; }

public slots:
    // Re-reads the snapshot; connected to the notifiers it depends on.
    void refresh();

signals:
    void changed();

private:
    std::function<Snapshot()> m_read;
    Snapshot m_snapshot;
    bool m_initialised = false;
};

} // namespace loomtide
