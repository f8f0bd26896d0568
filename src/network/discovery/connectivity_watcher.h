#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace loomtide {

// The platform's connectivity-change events.
class ConnectivityWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts delivering changed(); false when the platform source cannot be opened.
    virtual bool start() = 0;
signals:
    void changed();
};

// Linux: a netlink route socket on the event loop. Qt's own network-information backend needs
// NetworkManager, which servers and network namespaces lack; the kernel always tells.
class NetlinkConnectivityWatcher final : public ConnectivityWatcher {
    Q_OBJECT
public:
    explicit NetlinkConnectivityWatcher(QObject* parent = nullptr);
    ~NetlinkConnectivityWatcher() override;
    bool start() override;

private:
    void drain();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace loomtide
