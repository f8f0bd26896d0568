#pragma once

#include "core/model/network_state.h"
#include "core/util/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>

namespace loomtide {

// Restarts discovery on every change of the local addresses (never for the value it starts with).
// Nobody waits for the restart: it runs on its own and merges with restarts already running.
class NetworkStateListener : public QObject {
public:
    using Restart = std::function<QCoro::Task<>()>;

    NetworkStateListener(StateNotifier<NetworkState>& network, Restart restartDiscovery, QObject* parent = nullptr);

    int changesSeen() const { return m_changes; }

private:
    void onChanged();

    StateNotifier<NetworkState>& m_network;
    Restart m_restart;
    NetworkState m_previous;
    int m_changes = 0;
};

} // namespace loomtide
