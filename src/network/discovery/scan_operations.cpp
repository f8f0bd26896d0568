// g++ 12 at -O2 reports a false "may be used uninitialized" for the pool's optional<optional<Device>>
// results; the value is always constructed before it is read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "network/discovery/scan_operations.h"

#include "network/discovery/scan_range.h"

namespace loomtide {

namespace {
// The candidate filters look up each address of a range, so a set spares them a walk through the
// list every time.
std::set<QString> toSet(const QStringList& list)
{
    return std::set<QString>(list.begin(), list.end());
}
} // namespace

ScanOperations::ScanOperations(ScanRegistry& registry, bool desktop) : m_registry(registry), m_desktop(desktop)
{}

ScanOperations::~ScanOperations() = default;

// The pool is taken by value, so this coroutine holds its own share of it while suspended, even if
// the runner map drops or replaces its entry.
QCoro::Task<> ScanOperations::collect(ScanRunner pool)
{
    // Taken before the first suspension and kept in the coroutine frame, so it can still be read
    // after this object is gone.
    const LifetimeRef alive = m_lifetime.ref();
    while (true) {
        std::optional<std::optional<Device>> result = co_await pool->next();
        // The outer optional is empty when the pool has no more results; the inner one is empty
        // when a single probe found no device, and then the loop goes on.
        if (!result) break;
        // The order matters: m_registry is reached through this object, so it may be touched only
        // after alive has been checked.
        if (!alive || !m_registry.isDiscoverable()) {
            pool->stop();
            break;
        }
        if (*result) m_registry.upsertDevice(**result);
    }
}

QCoro::Task<> ScanOperations::probeFavoriteDevices(std::vector<FavoriteDevice> favourites)
{
    if (!m_registry.isDiscoverable()) co_return;
    std::set<QString> seen;
    std::vector<Job> jobs;
    for (const FavoriteDevice& favourite : favourites) {
        if (!seen.insert(favourite.ip).second || m_registry.hasDeviceAt(favourite.ip)) continue;
        jobs.push_back([this, alive = m_lifetime.ref(), ip = favourite.ip, port = favourite.port,
                        fingerprint = favourite.fingerprint]() -> QCoro::Task<std::optional<Device>> {
            // A queued job may start after the scan's owner is gone.
            if (!alive) co_return std::nullopt;
            std::optional<Device> device = co_await m_registry.requestDevice(ip, port, fingerprint);
            co_return device;
        });
    }
    if (jobs.empty()) co_return;
    ScanRunner pool = TaskPool<std::optional<Device>>::start(defaultParallelism(), std::move(jobs));
    co_await collect(pool);
}

QCoro::Task<bool> ScanOperations::scanIpRange(QStringList favouriteIps, int port, QString text)
{
    if (!m_registry.isDiscoverable()) co_return false;
    const std::vector<int64_t> range = parseIpRange(text);
    // parseIpRange answers either both ends or an empty vector, so this size test also guards the
    // two index reads below.
    if (range.size() != 2) co_return false;
    const QStringList candidates = rangeScanCandidates(
        range[0], range[1], toSet(favouriteIps), [this](const QString& ip) { return m_registry.hasDeviceAt(ip); });
    if (candidates.isEmpty()) co_return false;
    std::vector<Job> jobs;
    jobs.reserve(candidates.size());
    for (const QString& ip : candidates)
        jobs.push_back([this, alive = m_lifetime.ref(), ip, port]() -> QCoro::Task<std::optional<Device>> {
            if (!alive) co_return std::nullopt;
            // No fingerprint is expected, since nothing is known yet about who answers at a swept
            // address.
            std::optional<Device> device = co_await m_registry.requestDevice(ip, port, std::nullopt);
            co_return device;
        });
    ScanRunner pool = TaskPool<std::optional<Device>>::start(defaultParallelism(), std::move(jobs));
    co_await collect(pool);
    co_return true;
}

QCoro::Task<> ScanOperations::legacyScan(QStringList favouriteIps, QString seed, int port,
                                         std::optional<int> parallelism)
{
    if (!m_registry.isDiscoverable()) co_return;
    std::set<QString> running = m_registry.runningIps();
    // The seed is checked and claimed before the first suspension, so a second call for it that
    // arrives while this sweep waits returns here.
    if (running.count(seed)) co_return;
    running.insert(seed);
    m_registry.setRunningIps(std::move(running));

    const QStringList candidates =
        sweepCandidates(seed, toSet(favouriteIps), [this](const QString& ip) { return m_registry.hasDeviceAt(ip); });
    std::map<QString, ScanRunner>& runners = m_registry.scanRunners();
    // Finished runners are not removed from the map, so an earlier sweep's pool may still be
    // stored under this seed; it is stopped before its entry is replaced.
    if (auto old = runners.find(seed); old != runners.end() && old->second) old->second->stop();
    std::vector<Job> jobs;
    jobs.reserve(candidates.size());
    for (const QString& ip : candidates) {
        jobs.push_back([this, alive = m_lifetime.ref(), ip, port]() -> QCoro::Task<std::optional<Device>> {
            // Found by another path since the sweep began.
            if (!alive || m_registry.hasDeviceAt(ip)) co_return std::nullopt;
            std::optional<Device> device = co_await m_registry.requestDevice(ip, port, std::nullopt);
            co_return device;
        });
    }
    ScanRunner pool =
        TaskPool<std::optional<Device>>::start(parallelism.value_or(defaultParallelism()), std::move(jobs));
    // Stored before the results are awaited, so the running pool can be found under its seed and
    // stopped from outside.
    runners[seed] = pool;

    const LifetimeRef alive = m_lifetime.ref();
    co_await collect(pool);
    // The owner may have gone while the results were awaited, and the lines below reach the
    // registry through it.
    if (!alive) co_return;
    // Read afresh because other sweeps may have started or ended meanwhile. If seed B joined while
    // seed A was swept, writing back A's earlier copy would drop B. The seed is also released when
    // collect stopped early because discovery was switched off, so a later sweep of it can start.
    std::set<QString> after = m_registry.runningIps();
    after.erase(seed);
    m_registry.setRunningIps(std::move(after));
}

} // namespace loomtide
