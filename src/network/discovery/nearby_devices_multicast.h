#pragma once

#include <QCoro/QCoroTask>
#include <functional>

namespace loomtide {

class MulticastPeerRegistry;
class MulticastService;
struct SettingsState;

// The registry's multicast operations: announcing, the exit announcement and the listener's
// restarts. The nearby-devices registry offers them to the rest of the program.
class NearbyDevicesMulticast {
public:
    NearbyDevicesMulticast(MulticastService& service, MulticastPeerRegistry& registry,
                           std::function<bool()> multicastScan, std::function<bool()> serverRunning);

    // Returns at once; the announcement runs on its own.
    void announce(bool burst = true, bool force = false);
    // No gate of any kind: goes out whatever the settings, discovery or server say.
    QCoro::Task<> sendExitAnnouncement();
    // Whether the listener runs afterwards.
    QCoro::Task<bool> restartMulticast();
    QCoro::Task<> restartListenerOnResume();
    QCoro::Task<> stopOnBackground();

private:
    MulticastService& m_service;
    MulticastPeerRegistry& m_registry;
    std::function<bool()> m_multicastScan;
    std::function<bool()> m_serverRunning;
};

} // namespace loomtide
