#pragma once

#include "core/model/network_state.h"
#include "core/util/shell_bridge.h"
#include "core/util/state_notifier.h"
#include "core/util/time_source.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <utility>
#include <vector>

namespace loomtide {

class ConnectivityWatcher;
class WifiInfo;

// The system's own interface list: IPv4 only, no loopback or link-local, no prefix, up and preferred.
std::vector<NetworkInterfaceAddress> systemInterfaceAddresses();

struct LocalAddresses {
    QStringList legacyScanAddresses;
    QStringList localIps;
};

// This device's IPv4 addresses on the local network, recomputed on demand and 400 ms after the
// last of a burst of connectivity changes.
class NetworkNotifier : public StateNotifier<NetworkState> {
public:
    // Connectivity events come in bursts (link, address, routes); one look after they settle.
    static constexpr Millis kConnectivityDebounce{400};

    using SystemList = std::function<std::vector<NetworkInterfaceAddress>()>;

    NetworkNotifier(ShellBridge& shell, WifiInfo& wifi, ConnectivityWatcher& connectivity,
                    TimeSource& time = systemTime(), SystemList systemList = systemInterfaceAddresses,
                    QObject* parent = nullptr);
    ~NetworkNotifier() override;

    // RefreshNetworkAction: watch connectivity (once), then compute.
    QCoro::Task<> refreshNetwork();
    // NetworkChangedAction: compute.
    QCoro::Task<> networkChanged();

    // The local addresses whose /24 the smart scan may sweep; set by every computation.
    const QStringList& legacyScanAddresses() const { return m_legacyScanAddresses; }

    void watchConnectivity();

    QCoro::Task<std::vector<NetworkInterfaceAddress>> listNetworkInterfaces();
    QCoro::Task<LocalAddresses> readLocalAddresses();

private:
    QCoro::Task<> computeNetworkState();

    ShellBridge& m_shell;
    WifiInfo& m_wifi;
    ConnectivityWatcher& m_connectivity;
    TimeSource& m_time;
    SystemList m_systemList;
    bool m_subscribed = false;
    TimerHandle m_debounce;
    QStringList m_legacyScanAddresses;
};

} // namespace loomtide
