/*
 * Runs three kinds of peer search as coroutines over the targets and mDNS services it is given: a
 * full scan in stages, a quick re-check, and a restart of multicast and mDNS. The full scan holds
 * the scanning flag kept in the targets, and both scans decline to start while it is set or while
 * no server runs. Restarts share one loop, driven by a request counter. The controller may be
 * destroyed while a coroutine is suspended, so a LifetimeRef taken beforehand tells the coroutine
 * when to stop.
 */
#include "network/discovery/discovery_controller.h"

#include "core/util/error.h"
#include "core/util/network_log_notifier.h"
#include "core/util/wait_millis.h"
#include "network/discovery/mdns_service.h"
#include "network/discovery/network_addresses.h"

#include <algorithm>
#include <exception>

namespace loomtide {

DiscoveryController::DiscoveryController(DiscoveryControllerServices services) : m_services(std::move(services))
{}

DiscoveryController::~DiscoveryController() = default;

bool DiscoveryController::isScanningNow() const
{
    return m_services.targets.isScanningNow();
}

// The result stays between 1 and 85. One seed gives 256, cut to 85; four seeds give 64 each; 300
// seeds divide to 0, raised to 1. The inner max prevents a division by zero for an empty seed
// list.
int DiscoveryController::sweepParallelism(int seedCount)
{
    return std::min(kMaxSweepParallelism, std::max(1, kSweepBudget / std::max(1, seedCount)));
}

QCoro::Task<> DiscoveryController::smartScan(bool startup, bool force)
{
    if (!m_services.serverState() || m_services.targets.isScanningNow()) co_return;
    // Set before the first suspension, so a second scan requested during a wait returns at the
    // test above.
    m_services.targets.setScanningNow(true);
    const LifetimeRef alive = m_lifetime.ref();
    std::optional<QString> failure;
    try {
        co_await smartScanBody(startup, force);
    } catch (const std::exception& e) {
        failure = errorText(e);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // Once the controller is gone, m_services may not be touched. Otherwise the flag is cleared
    // after a failure too, since a flag left set would turn away later scans.
    if (!alive) co_return;
    if (failure) m_services.networkLog.add(QStringLiteral("[Scan] Smart scan failed: ") + *failure);
    m_services.targets.setScanningNow(false);
}

QCoro::Task<> DiscoveryController::smartScanBody(bool startup, bool force)
{
    const LifetimeRef alive = m_lifetime.ref();
    // One copy serves the whole scan, so a setting changed during a wait takes effect at the next
    // scan.
    const SettingsState settings = m_services.settings();
    DiscoveryTargets& targets = m_services.targets;
    if (!startup) co_await targets.checkKnownDevices(force);
    if (!alive) co_return;
    if (settings.mdnsScan) co_await m_services.mdns.browse();
    if (!alive) co_return;
    if (settings.multicastScan) targets.announce(true, force || startup);
    if (settings.multicastScan || settings.mdnsScan) co_await waitMillis(kAnnounceSettle.count(), m_services.time);
    if (!alive) co_return;

    const std::vector<FavoriteDevice> favourites = m_services.favorites();
    co_await targets.probeFavoriteDevices(favourites);
    if (!alive || !settings.fullNetScan) co_return;

    QStringList favouriteIps;
    for (const FavoriteDevice& favourite : favourites)
        favouriteIps.append(favourite.ip);
    const int port = settings.port;
    bool swept = false;
    if (settings.scanIpRange) {
        swept = co_await targets.scanIpRange(favouriteIps, port, *settings.scanIpRange);
        if (!alive) co_return;
    }
    const QStringList seeds = subnetSeeds(m_services.legacyScanAddresses());
    // A true result from the range scan replaces the subnet sweeps; a false one falls through to
    // them, except at start-up.
    if (swept || startup || seeds.isEmpty()) co_return;
    if (m_services.desktop) {
        // All subnets at once, sharing the probe budget.
        const int parallelism = sweepParallelism(static_cast<int>(seeds.size()));
        std::vector<SharedTask<bool>> sweeps;
        for (const QString& seed : seeds) {
            // The lambda captures nothing: its arguments live in the coroutine frame, while the
            // lambda object itself is a temporary that is gone before the sweep ends. Captures
            // would dangle after the first suspension.
            sweeps.push_back(SharedTask<bool>::start(
                [](DiscoveryTargets& t, QStringList ips, QString s, int p, int n) -> QCoro::Task<bool> {
                    co_await t.legacyScan(std::move(ips), std::move(s), p, n);
                    co_return true;
                }(targets, favouriteIps, seed, port, parallelism)));
        }
        // Every sweep ends before a failure of one of them reaches the caller.
        std::exception_ptr failure;
        for (const SharedTask<bool>& sweep : sweeps) {
            try {
                co_await sweep.wait();
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
    } else {
        // One subnet at a time, with the parallelism left to legacyScan. Here a failure skips the
        // remaining seeds.
        for (const QString& seed : seeds) {
            co_await targets.legacyScan(favouriteIps, seed, port, std::nullopt);
            if (!alive) co_return;
        }
    }
}

// Leaves the scanning flag unset, so a smart scan may start while this one waits. A failed check
// also skips the announcement and is logged, not thrown.
QCoro::Task<> DiscoveryController::quickScan()
{
    if (!m_services.serverState() || m_services.targets.isScanningNow()) co_return;
    const LifetimeRef alive = m_lifetime.ref();
    std::optional<QString> failure;
    try {
        co_await m_services.targets.checkKnownDevices(false);
        if (alive && m_services.settings().multicastScan) m_services.targets.announce(false, false);
    } catch (const std::exception& e) {
        failure = errorText(e);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (failure && alive) m_services.networkLog.add(QStringLiteral("[Scan] Quick scan failed: ") + *failure);
}

QCoro::Task<> DiscoveryController::restartDiscovery()
{
    // Counted first, so a loop already running sees the new number when its current cycle ends.
    ++m_restartRequests;
    if (!m_restartInFlight) {
        // The loop clears m_restartInFlight as it ends. If it has ended inside start, storing it
        // afterwards would leave a finished task there, and later requests would join it without
        // any restart.
        SharedTask<Done> loop = SharedTask<Done>::start(restartLoop());
        // A loop whose cycles never suspended has ended already.
        if (!loop.isDone()) m_restartInFlight = loop;
        Done done = co_await loop.wait();
        Q_UNUSED(done);
        co_return;
    }
    // A copy, because the loop resets the member while this caller still waits.
    const SharedTask<Done> running = *m_restartInFlight;
    Done done = co_await running.wait();
    Q_UNUSED(done);
}

QCoro::Task<DiscoveryController::Done> DiscoveryController::restartLoop()
{
    const LifetimeRef alive = m_lifetime.ref();
    int seen = -1;
    // Runs until a cycle ends with no newer request. With the counter at 1, the first cycle takes
    // snapshot 1; if a request raises it to 2 meanwhile, seen becomes 1, differs from 2, and a
    // second cycle runs.
    while (seen != m_restartRequests) {
        const int snapshot = m_restartRequests;
        std::exception_ptr failure;
        try {
            co_await restartCycle();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive) co_return true;
        // A request that arrived meanwhile gets a fresh cycle, which supersedes this failure.
        if (failure && m_restartRequests == snapshot) {
            // Cleared before the rethrow, so the next request starts a new loop instead of joining
            // the failed one.
            m_restartInFlight.reset();
            std::rethrow_exception(failure);
        }
        seen = snapshot;
    }
    m_restartInFlight.reset();
    co_return true;
}

QCoro::Task<> DiscoveryController::restartCycle()
{
    const LifetimeRef alive = m_lifetime.ref();
    co_await m_services.mdns.stopAdvertising();
    co_await m_services.mdns.stopBrowsing();
    if (!alive) co_return;
    const bool running = co_await m_services.targets.restartMulticast();
    if (!alive) co_return;
    if (!running) {
        co_await m_services.targets.checkKnownDevices(false);
        if (!alive) co_return;
    }
    // Read after the waits above, since the server may have stopped or changed its port during
    // them. If a condition is missing, this cycle leaves mDNS stopped.
    const std::optional<ServerState> server = m_services.serverState();
    if (server && m_services.targets.isDiscoverable() && m_services.settings().mdnsScan) {
        co_await m_services.mdns.advertise(server->port);
        if (!alive) co_return;
        co_await m_services.mdns.browse();
    }
}

QCoro::Task<> runForcedSmartScan(DiscoveryController& controller)
{
    co_await controller.smartScan(false, true);
}

QCoro::Task<> quickScanIfIdle(DiscoveryController& controller)
{
    if (controller.isScanningNow()) co_return;
    co_await controller.quickScan();
}

} // namespace loomtide
