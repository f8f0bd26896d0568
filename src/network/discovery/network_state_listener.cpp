/*
 * Compares the network state with a stored copy each time the notifier reports a change, and
 * starts a detached discovery restart only when the two differ.
 */
#include "network/discovery/network_state_listener.h"

#include "core/util/async.h"

namespace loomtide {

NetworkStateListener::NetworkStateListener(StateNotifier<NetworkState>& network, Restart restartDiscovery,
                                           QObject* parent)
    : QObject(parent), m_network(network), m_restart(std::move(restartDiscovery)), m_previous(network.state())
{
    connect(&network, &StateNotifierBase::changed, this, &NetworkStateListener::onChanged);
}

void NetworkStateListener::onChanged()
{
    const NetworkState& next = m_network.state();
    if (next == m_previous) return;
    // Stored before the restart starts, so a change reported while it runs is compared with this
    // state.
    m_previous = next;
    ++m_changes;
    startDetached(m_restart(), QStringLiteral("Discovery restart"), Logger::get(QStringLiteral("Network")));
}

} // namespace loomtide
