#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QUdpSocket;

namespace loomtide {

// The instance names that an mDNS packet announces for a service type (its PTR records of
// "<type>.local"); nothing for a query or a malformed packet.
QStringList mdnsAnnouncedInstances(const QByteArray& packet, const QString& serviceType);

// Which host announced each service instance: the responder's browse names services but not who
// sent them, so the mDNS packets are read beside it (only read, never answered). Lets one host's
// flood of services wait in a line of its own.
class MdnsAnnouncers : public QObject {
public:
    explicit MdnsAnnouncers(QString serviceType, QObject* parent = nullptr);
    ~MdnsAnnouncers() override;

    // Listens on the mDNS port on every interface that can; false (nothing heard) when it cannot.
    bool start();
    // The address that last announced the instance, or empty.
    QString hostOf(const QString& instance) const { return m_hosts.value(instance); }
    // For tests: what a packet from that sender would teach.
    void take(const QByteArray& packet, const QString& sender);

private:
    void readAll();

    // Forgets everything past this many names, so a flood of names cannot grow the table.
    static constexpr int kMaxNames = 8192;
    QString m_serviceType;
    std::unique_ptr<QUdpSocket> m_socket;
    QHash<QString, QString> m_hosts;
};

} // namespace loomtide
