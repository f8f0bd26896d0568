#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace loomtide {

// What the placeholder home page shows: this device's name, its server and its fingerprint.
class HomePlaceholderModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)
    Q_PROPERTY(QString serverText READ serverText NOTIFY changed)
    Q_PROPERTY(bool serverRunning READ serverRunning NOTIFY changed)
    Q_PROPERTY(QString fingerprint READ fingerprint NOTIFY changed)
public:
    struct Snapshot {
        QString deviceName;
        bool serverRunning = false;
        int port = 0;
        QString fingerprint;
    };

    explicit HomePlaceholderModel(std::function<Snapshot()> read, QObject* parent = nullptr);

    QString deviceName() const { return m_snapshot.deviceName; }
    bool serverRunning() const { return m_snapshot.serverRunning; }
    QString serverText() const;
    QString fingerprint() const { return m_snapshot.fingerprint; }

    // The server-down state shows only once start-up has had its chance to start the server.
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

}  // namespace loomtide
