/*
 * Works out this device's local IPv4 addresses and publishes them as NetworkState. A refresh first
 * subscribes to connectivity changes, then reads the Wi-Fi address and the interface list, filters
 * and orders them, and stores the result. Later changes are debounced and run the same
 * computation. A source that throws is logged and counts as empty, so one failing source does not
 * stop the other. The addresses for the legacy scan are kept in a member beside the published
 * state.
 */
#include "network/discovery/network_notifier.h"

#include "core/util/async.h"
#include "core/util/log.h"
#include "network/discovery/connectivity_watcher.h"
#include "network/discovery/network_addresses.h"
#include "network/discovery/wifi_info.h"

#include <QNetworkInterface>

namespace loomtide {

namespace {
Logger connectivityLog()
{
    return Logger::get(QStringLiteral("NetworkInfo"));
}

QString bracketed(const QStringList& items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}
} // namespace

std::vector<NetworkInterfaceAddress> systemInterfaceAddresses()
{
    std::vector<NetworkInterfaceAddress> out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal()) continue;
            // No prefix is given and each address is reported as up and preferred, so
            // isScanEligible accepts all of these entries.
            out.push_back(
                NetworkInterfaceAddress{ip.toString(), iface.name(), iface.index(), std::nullopt, true, true});
        }
    }
    return out;
}

NetworkNotifier::NetworkNotifier(ShellBridge& shell, WifiInfo& wifi, ConnectivityWatcher& connectivity,
                                 TimeSource& time, SystemList systemList, QObject* parent)
    : StateNotifier<NetworkState>(NetworkState{}, parent), m_shell(shell), m_wifi(wifi), m_connectivity(connectivity),
      m_time(time), m_systemList(std::move(systemList))
{}

NetworkNotifier::~NetworkNotifier()
{
    // The pending timer's callback captures this, so it must not fire after destruction.
    m_debounce.cancel();
}

QCoro::Task<> NetworkNotifier::refreshNetwork()
{
    // Subscribing comes before the read, so a change that arrives while the read is suspended
    // still leads to another one.
    watchConnectivity();
    co_await computeNetworkState();
}

QCoro::Task<> NetworkNotifier::networkChanged()
{
    co_await computeNetworkState();
}

void NetworkNotifier::watchConnectivity()
{
    // refreshNetwork may run many times; a second connection would handle each change twice.
    if (m_subscribed) return;
    m_subscribed = true;
    connect(&m_connectivity, &ConnectivityWatcher::changed, this, [this] {
        // Each change restarts the wait, so a burst of them ends in one recomputation after
        // kConnectivityDebounce without a further change.
        m_debounce.cancel();
        m_debounce = m_time.singleShot(kConnectivityDebounce, [this] {
            startDetached(networkChanged(), QStringLiteral("network change"), connectivityLog());
        });
    });
    m_connectivity.start();
}

// An empty native list is returned as it is; only an exception leads to the system list. If that
// throws as well, the exception reaches readLocalAddresses, which logs it.
QCoro::Task<std::vector<NetworkInterfaceAddress>> NetworkNotifier::listNetworkInterfaces()
{
    // The native list carries prefixes and states; any trouble with it and the system list stands in.
    try {
        std::vector<NetworkInterfaceAddress> native = co_await m_shell.getNetworkInterfaceAddresses();
        co_return native;
    } catch (const std::exception&) {
    }
    co_return m_systemList();
}

QCoro::Task<LocalAddresses> NetworkNotifier::readLocalAddresses()
{
    std::optional<QString> wifi;
    try {
        std::optional<QString> read = co_await m_wifi.wifiIp();
        wifi = std::move(read);
    } catch (const std::exception& e) {
        connectivityLog().warning(QStringLiteral("Failed to get wifi IP"), errorText(e));
    }
    // orderAddresses inserts its preferred address unconditionally, so a public Wi-Fi address left
    // here would end up in both results.
    if (wifi && !isPrivateIpv4Address(*wifi)) wifi.reset();

    std::vector<NetworkInterfaceAddress> interfaces;
    try {
        std::vector<NetworkInterfaceAddress> listed = co_await listNetworkInterfaces();
        interfaces = std::move(listed);
    } catch (const std::exception& e) {
        connectivityLog().log(LogLevel::Info, QStringLiteral("Failed to get network interfaces"), errorText(e));
    }

    QStringList usable;
    QStringList eligible;
    QStringList ignored;
    // Set when the Wi-Fi address is usable but may not be swept, as with a /32 prefix.
    bool wifiNotEligible = false;
    for (const auto& entry : interfaces) {
        // Collected for the log alone: private addresses that are down, not preferred or on a /32.
        if (isPrivateIpv4Address(entry.address) && !isScanEligible(entry)) ignored << toString(entry);
        if (!isUsable(entry)) continue;
        usable << entry.address;
        if (isScanEligible(entry))
            eligible << entry.address;
        else if (wifi && entry.address == *wifi)
            wifiNotEligible = true;
    }
    if (!ignored.isEmpty())
        connectivityLog().info(QStringLiteral("Ignoring automatic legacy scan addresses: ") + bracketed(ignored));

    LocalAddresses result;
    result.localIps = orderAddresses(usable, wifi);
    result.legacyScanAddresses = orderAddresses(eligible, wifiNotEligible ? std::nullopt : wifi);
    co_return result;
}

QCoro::Task<> NetworkNotifier::computeNetworkState()
{
    const NetworkState old = state();
    LocalAddresses read = co_await readLocalAddresses();
    // Stored before the early return below: a changed prefix can alter the scan list while
    // localIps stays the same, and then no new state is published.
    m_legacyScanAddresses = read.legacyScanAddresses;
    connectivityLog().info(QStringLiteral("Network state: %1, legacy scan: %2")
                               .arg(bracketed(read.localIps), bracketed(read.legacyScanAddresses)));
    // The comparison includes order, so a new first address counts as a change. The first run
    // publishes even an empty list, which sets initialized.
    if (old.initialized && old.localIps == read.localIps) co_return;
    setState(NetworkState{read.localIps, true});
}

} // namespace loomtide
