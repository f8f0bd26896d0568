/*
 * Keeps the list of nearby devices by address and decides when one is checked, kept or dropped.
 * Announcements leave presence times by fingerprint; an answered check goes through upsertDevice,
 * which lists the device and renews its times. A periodic heartbeat checks a few due devices, a
 * quick check asks all that are not busy, and both remove devices that fail. The device map,
 * contact times, presence records and pending checks belong together, so a removal cleans up all
 * of them. Coroutines take a lifetime reference first and test it before they touch members again
 * after a wait.
 */
#include "network/discovery/nearby_devices_notifier.h"

#include "core/util/async.h"
#include "core/util/log.h"
#include "network/discovery/active_send_sessions.h"
#include "network/discovery/discovery_requests.h"
#include "network/discovery/network_addresses.h"
#include "network/pairing/favorites_notifier.h"

#include <algorithm>
#include <exception>

namespace loomtide {

namespace {

Logger notifierLog()
{
    return Logger::get(QStringLiteral("NearbyDevices"));
}

NearbyDevicesState initialState()
{
    NearbyDevicesState state;
    state.discoverable = true;
    return state;
}

// Ignores case: "AB12" and "ab12" name the same peer.
bool fingerprintsMatch(const QString& a, const QString& b)
{
    return a.toLower() == b.toLower();
}

// Searches one by one, because a lookup in the set goes by exact text and would miss a fingerprint
// written in another case.
bool isBusy(const std::set<QString>& busy, const QString& fingerprint)
{
    return std::any_of(busy.begin(), busy.end(),
                       [&](const QString& each) { return fingerprintsMatch(each, fingerprint); });
}

bool isActive(SessionStatus status)
{
    return status == SessionStatus::waiting || status == SessionStatus::sending;
}

// The newer of two optional times. An unset one loses to a set one, so the result is empty only
// when both are.
std::optional<Millis> later(std::optional<Millis> a, std::optional<Millis> b)
{
    if (!a) return b;
    if (!b) return a;
    // On a tie the second one wins; both are the same time anyway.
    return *a > *b ? a : b;
}

// Wraps a value already at hand in a task, so a plain lambda that has to return a task can answer
// without being a coroutine itself.
template <typename T>
QCoro::Task<T> ready(T value)
{
    co_return value;
}

} // namespace

// The newer time of the two sources; an unset source does not count, and with neither set the
// result is empty.
std::optional<Millis> PresenceRecord::lastAnnouncement() const
{
    if (!lastSeenUdp) return lastSeenMdns;
    if (!lastSeenMdns) return lastSeenUdp;
    return *lastSeenUdp > *lastSeenMdns ? lastSeenUdp : lastSeenMdns;
}

// The bound is inclusive, and a record without any announcement is not recent.
bool PresenceRecord::recentlyAnnounced(Millis now) const
{
    const std::optional<Millis> last = lastAnnouncement();
    return last && now - *last <= NearbyDevicesNotifier::kRecentAnnouncement;
}

NearbyDevicesNotifier::NearbyDevicesNotifier(NearbyDevicesServices services, QObject* parent)
    : StateNotifier<NearbyDevicesState>(initialState(), parent), m_services(std::move(services))
{
    // The callback holds a bare this, so dispose has to cancel the timer before the object goes.
    m_heartbeatTimer = m_services.time.periodic(kHeartbeatPeriod, [this] { runHeartbeat(); });
}

NearbyDevicesNotifier::~NearbyDevicesNotifier()
{
    dispose();
}

// ---- registry ----

PresenceRecord& NearbyDevicesNotifier::recordOf(const QString& fingerprint)
{
    // Creates an empty record for an unknown fingerprint; presenceOf is the lookup that does not.
    return m_presenceByFingerprint[fingerprint];
}

std::optional<PresenceRecord> NearbyDevicesNotifier::presenceOf(const QString& fingerprint) const
{
    const auto it = m_presenceByFingerprint.find(fingerprint);
    if (it == m_presenceByFingerprint.end()) return std::nullopt;
    return it->second;
}

// The pointer leads into the current state: copy what is needed before setDevices or a co_await,
// as either can replace the map under it.
const Device* NearbyDevicesNotifier::deviceAt(const QString& ip) const
{
    return state().devices.find(ip);
}

void NearbyDevicesNotifier::setDevices(OrderedMap<QString, Device> devices)
{
    NearbyDevicesState next = state();
    next.devices = std::move(devices);
    setState(std::move(next));
}

void NearbyDevicesNotifier::upsertDevice(const Device& device)
{
    const Millis now = m_services.time.now();
    // Renewed before the early return below: an unchanged device still gave a sign of life, and
    // without this it would grow stale although it answers.
    m_lastSeenByIp[device.ip] = now;
    PresenceRecord& record = recordOf(device.fingerprint);
    record.lastSuccess = now;
    record.lastCheck = now;
    record.failedChecks = 0;
    clearPendingCheck(device.fingerprint);

    // Found by the exact text: the same peer may answer from another address.
    const Device* existing = nullptr;
    for (const auto& [ip, each] : state().devices) {
        if (each.fingerprint == device.fingerprint) {
            existing = &each;
            break;
        }
    }
    // Nothing visible changed, so no new state is published and no line is logged.
    if (existing && *existing == device) return;

    OrderedMap<QString, Device> devices = state().devices;
    // The peer moved. Its old entry goes in the same state change that adds the new one, so it is
    // not listed twice in between. The old address is copied first, because existing points into
    // the state that setDevices replaces.
    if (existing && existing->ip != device.ip) {
        const QString oldIp = existing->ip;
        m_lastSeenByIp.erase(oldIp);
        devices.erase(oldIp);
        devices.insertOrAssign(device.ip, device);
        setDevices(std::move(devices));
        m_services.networkLog.add(QStringLiteral("[TCP] Updated %1, %2 => %3").arg(device.alias, oldIp, device.ip));
        return;
    }
    const bool found = existing != nullptr;
    devices.insertOrAssign(device.ip, device);
    setDevices(std::move(devices));
    m_services.networkLog.add(
        QStringLiteral("[TCP] %1 %2, %3")
            .arg(found ? QStringLiteral("Updated") : QStringLiteral("Discovered"), device.alias, device.ip));
}

void NearbyDevicesNotifier::clearPendingCheck(const QString& fingerprint)
{
    m_pendingChecks.erase(fingerprint);
    // The debounce timer serves pending checks only, so it goes with the last of them.
    if (m_pendingChecks.empty() && m_debounceTimer) {
        m_debounceTimer->cancel();
        m_debounceTimer.reset();
    }
}

bool NearbyDevicesNotifier::removeDeviceByIp(const QString& ip, const std::optional<QString>& expected)
{
    const Device* found = deviceAt(ip);
    if (!found) return false;
    // A copy, since setDevices below replaces the map that found points into while the fingerprint
    // is still needed for the cleanup.
    const Device device = *found;
    // With an expected fingerprint only that peer is removed: if another device has taken over the
    // address, a late exit announcement leaves the newcomer listed. Without one, whoever is listed
    // there goes.
    if (expected && !fingerprintsMatch(*expected, device.fingerprint)) {
        m_services.networkLog.add(
            QStringLiteral("[UDP] Ignored exit announcement from %1 with mismatched fingerprint").arg(ip));
        return false;
    }
    m_lastSeenByIp.erase(ip);
    OrderedMap<QString, Device> devices = state().devices;
    devices.erase(ip);
    setDevices(std::move(devices));
    clearPendingCheck(device.fingerprint);
    m_presenceByFingerprint.erase(device.fingerprint);
    return true;
}

void NearbyDevicesNotifier::markSeen(const QString& fingerprint, PresenceSource source)
{
    if (fingerprint.isEmpty()) return;
    const Millis now = m_services.time.now();
    // Before recordOf, because a new record has no announcement time yet and would itself be
    // pruned if its peer is not listed, leaving the reference below dangling.
    prunePresenceRecordsThrottled(now);
    PresenceRecord& record = recordOf(fingerprint);
    if (source == PresenceSource::udp)
        record.lastSeenUdp = now;
    else
        record.lastSeenMdns = now;
}

void NearbyDevicesNotifier::onMdnsServiceLost(const QString& fingerprint, const QString& ip, int port)
{
    std::optional<Device> device = deviceByFingerprint(fingerprint);
    // The fingerprint may be empty or match no listed device; address and port together then pick
    // the device the service stood for.
    if (!device) {
        for (const auto& [key, each] : state().devices) {
            if (each.ip == ip && each.port == port) {
                device = each;
                break;
            }
        }
    }
    const QString key = device ? device->fingerprint : fingerprint;
    if (key.isEmpty()) return;
    // Only the mDNS time is cleared, so a recent UDP announcement keeps counting as a sign of
    // life.
    if (auto it = m_presenceByFingerprint.find(key); it != m_presenceByFingerprint.end())
        it->second.lastSeenMdns.reset();
    if (!device) return;
    // The lost service alone does not take the device off the list. It becomes pending, which puts
    // it ahead of the others in the next heartbeat pass, and that pass decides.
    m_pendingChecks.insert(device->fingerprint);
    runHeartbeat();
}

std::optional<Device> NearbyDevicesNotifier::deviceByFingerprint(const std::optional<QString>& fingerprint) const
{
    if (!fingerprint || fingerprint->isEmpty()) return std::nullopt;
    for (const auto& [ip, each] : state().devices)
        if (fingerprintsMatch(each.fingerprint, *fingerprint)) return each;
    return std::nullopt;
}

// The times in m_lastCheckByEndpoint stay, but they cannot answer for a cleared device:
// verifyEndpoint relies on them only while the device is listed.
void NearbyDevicesNotifier::clearDevices()
{
    m_lastSeenByIp.clear();
    m_presenceByFingerprint.clear();
    m_pendingChecks.clear();
    if (m_debounceTimer) {
        m_debounceTimer->cancel();
        m_debounceTimer.reset();
    }
    setDevices({});
}

void NearbyDevicesNotifier::setScanningNow(bool scanning)
{
    NearbyDevicesState next = state();
    next.scanningNow = scanning;
    setState(std::move(next));
}

// Peers in a transfer in either direction: targets of our sends and the sender of a waiting or
// running session on our server. Pruning and both kinds of check skip them, so a peer occupied
// with a transfer is not dropped for being silent.
std::set<QString> NearbyDevicesNotifier::busyFingerprints() const
{
    std::set<QString> busy = m_services.sendSessions.activeTargets();
    if (const std::optional<ServerState> server = m_services.serverState ? m_services.serverState() : std::nullopt) {
        if (server->session && isActive(server->session->status)) busy.insert(server->session->sender.fingerprint);
    }
    return busy;
}

// Handles are emptied once cancelled, so a second call, such as the destructor's after an explicit
// one, finds nothing left to do.
void NearbyDevicesNotifier::dispose()
{
    if (m_heartbeatTimer) {
        m_heartbeatTimer->cancel();
        m_heartbeatTimer.reset();
    }
    if (m_debounceTimer) {
        m_debounceTimer->cancel();
        m_debounceTimer.reset();
    }
    for (auto& [seed, runner] : m_scanRunners)
        if (runner) runner->stop();
    m_scanRunners.clear();
}

// ---- presence and staleness ----

std::optional<Millis> NearbyDevicesNotifier::lastSeen(const Device& device, Millis now) const
{
    // Contact by address comes first; the fingerprint's last success only stands in when the
    // address has no time. An announcement counts only while it is recent, and the later of
    // contact and announcement wins.
    const auto record = m_presenceByFingerprint.find(device.fingerprint);
    const bool hasRecord = record != m_presenceByFingerprint.end();
    std::optional<Millis> contact;
    if (const auto it = m_lastSeenByIp.find(device.ip); it != m_lastSeenByIp.end())
        contact = it->second;
    else if (hasRecord)
        contact = record->second.lastSuccess;
    std::optional<Millis> announced;
    if (hasRecord && record->second.recentlyAnnounced(now)) announced = record->second.lastAnnouncement();
    return later(contact, announced);
}

bool NearbyDevicesNotifier::isStale(const Device& device, Millis now) const
{
    const std::optional<Millis> seen = lastSeen(device, now);
    // A device without any sign of life is stale at once; one seen exactly kStaleAfter ago is not
    // stale yet.
    return !seen || now - *seen > kStaleAfter;
}

bool NearbyDevicesNotifier::needsHeartbeat(const Device& device, Millis now) const
{
    const auto it = m_presenceByFingerprint.find(device.fingerprint);
    if (it == m_presenceByFingerprint.end()) return true;
    if (isStale(device, now)) return true;
    const PresenceRecord& record = it->second;
    if (!record.lastCheck) return true;
    const Millis age = now - *record.lastCheck;
    // How long a check stays good depends on whether the peer has announced itself lately, as an
    // announcement is a sign of life of its own.
    return age >= (record.recentlyAnnounced(now) ? kAnnouncedCheckInterval : kCheckInterval);
}

// Drops records of peers that are neither listed nor recently announced. An announced peer that
// never answered thus keeps its record only until its announcement ages out.
void NearbyDevicesNotifier::prunePresenceRecords(Millis now)
{
    for (auto it = m_presenceByFingerprint.begin(); it != m_presenceByFingerprint.end();) {
        const bool listed = deviceByFingerprint(it->first).has_value();
        if (!listed && !it->second.recentlyAnnounced(now))
            it = m_presenceByFingerprint.erase(it);
        else
            ++it;
    }
}

void NearbyDevicesNotifier::prunePresenceRecordsThrottled(Millis now)
{
    // markSeen comes here with every announcement, and a full prune searches the device list once
    // per record, so it runs at most once per interval.
    if (m_lastPresencePrune && now - *m_lastPresencePrune < kPresencePruneInterval) return;
    prunePresenceRecords(now);
    m_lastPresencePrune = now;
}

void NearbyDevicesNotifier::pruneStaleDevices()
{
    const Millis now = m_services.time.now();
    prunePresenceRecords(now);
    if (state().devices.empty()) return;
    const std::set<QString> busy = busyFingerprints();
    std::vector<Device> stale;
    for (const auto& [ip, device] : state().devices)
        if (!isBusy(busy, device.fingerprint) && isStale(device, now)) stale.push_back(device);
    if (stale.empty()) return;

    // All stale devices leave one copy of the map that is published once, so listeners see a
    // single change however many go.
    OrderedMap<QString, Device> devices = state().devices;
    for (const Device& device : stale) {
        m_lastSeenByIp.erase(device.ip);
        m_presenceByFingerprint.erase(device.fingerprint);
        m_pendingChecks.erase(device.fingerprint);
        devices.erase(device.ip);
    }
    if (m_pendingChecks.empty() && m_debounceTimer) {
        m_debounceTimer->cancel();
        m_debounceTimer.reset();
    }
    setDevices(std::move(devices));
}

// ---- heartbeat ----

void NearbyDevicesNotifier::runHeartbeat()
{
    // Passes do not overlap. The request is not lost: pending devices get a debounced pass, the
    // rest wait for the periodic timer.
    if (heartbeatRunning()) {
        scheduleHeartbeat();
        return;
    }
    SharedTask<Done> pass = SharedTask<Done>::start(heartbeatPass());
    // Stored before afterHeartbeat starts, because that may run to its end at once and clears the
    // member only if it holds this very pass.
    m_heartbeat = pass;
    startDetached(afterHeartbeat(pass), QStringLiteral("Heartbeat"), notifierLog());
}

QCoro::Task<> NearbyDevicesNotifier::afterHeartbeat(SharedTask<Done> pass)
{
    const LifetimeRef alive = m_lifetime.ref();
    try {
        Done done = co_await pass.wait();
        (void)done;
    } catch (const std::exception& e) {
        if (alive) notifierLog().warning(QStringLiteral("Heartbeat pass failed"), errorText(e));
    }
    // The notifier may have gone during the wait; from here on members are used.
    if (!alive) co_return;
    if (m_heartbeat && *m_heartbeat == pass) m_heartbeat.reset();
    // Devices that became pending during the pass, or failed without being removed, are still in
    // the set and get another pass soon.
    scheduleHeartbeat();
}

void NearbyDevicesNotifier::scheduleHeartbeat()
{
    // A timer already running covers every device that is pending when it fires.
    if (m_debounceTimer) return;
    const std::set<QString> busy = busyFingerprints();
    // Only a listed pending device that is not busy justifies a timer. A busy one stays pending
    // and is taken up by a later pass once its transfer is over.
    const bool due = std::any_of(state().devices.begin(), state().devices.end(), [&](const auto& entry) {
        return m_pendingChecks.contains(entry.second.fingerprint) && !isBusy(busy, entry.second.fingerprint);
    });
    if (!due) return;
    m_debounceTimer = m_services.time.singleShot(kPendingDebounce, [this] {
        // Emptied before the pass starts, or scheduleHeartbeat would take the fired timer for a
        // running one and never arm another.
        m_debounceTimer.reset();
        runHeartbeat();
    });
}

QCoro::Task<NearbyDevicesNotifier::Done> NearbyDevicesNotifier::heartbeatPass()
{
    const LifetimeRef alive = m_lifetime.ref();
    const bool serverRuns = m_services.serverState && m_services.serverState().has_value();
    // A scan or a quick check already contacts devices, so the pass yields to them. It also yields
    // while our own server is stopped.
    if (!isDiscoverable() || state().scanningNow || quickCheckRunning() || !serverRuns) co_return true;
    pruneStaleDevices();
    if (state().devices.empty()) co_return true;

    const Millis now = m_services.time.now();
    const std::set<QString> busy = busyFingerprints();
    std::vector<Device> candidates;
    for (const auto& [ip, device] : state().devices)
        if (!isBusy(busy, device.fingerprint)) candidates.push_back(device);

    // Bounds both the devices taken per pass and the checks running at once. With 8 on desktop and
    // 20 due devices, one pass takes 8 and leaves 12 for later ones.
    const int limit = m_services.desktop ? 8 : 4;
    std::vector<Device> taken;
    std::set<QString> takenIps;
    // Pending devices first, so a full list of routine checks cannot crowd them out; the second
    // loop fills the remaining places and uses takenIps to avoid taking one twice.
    for (const Device& device : candidates) {
        if (static_cast<int>(taken.size()) >= limit) break;
        if (m_pendingChecks.contains(device.fingerprint)) {
            taken.push_back(device);
            takenIps.insert(device.ip);
        }
    }
    for (const Device& device : candidates) {
        if (static_cast<int>(taken.size()) >= limit) break;
        if (!takenIps.contains(device.ip) && needsHeartbeat(device, now)) taken.push_back(device);
    }
    if (taken.empty()) co_return true;

    std::vector<TaskPool<CheckResult>::Job> jobs;
    for (const Device& device : taken) {
        // The lambda is not a coroutine: it hands its device by value to the task it returns, so
        // the task does not depend on the captures once the job itself is gone.
        jobs.push_back([this, alive, device, now]() -> QCoro::Task<CheckResult> {
            if (!alive) return ready(CheckResult{device, device.ip, std::nullopt});
            // Set before the request goes out, with the time the pass began, so a check without an
            // answer also counts as made and the device is not due again at once.
            recordOf(device.fingerprint).lastCheck = now;
            return checkAddress(device);
        });
    }
    auto pool = TaskPool<CheckResult>::start(limit, std::move(jobs));
    while (true) {
        std::optional<CheckResult> result = co_await pool->next();
        if (!alive || !result) break;
        // Discovery was switched off meanwhile: an empty answer would then say nothing about the
        // peer, so the loop ends before counting it as a failed check.
        if (!isDiscoverable()) {
            pool->stop();
            break;
        }
        onHeartbeatResult(result->device, result->ip, result->answer);
    }
    co_return true;
}

QCoro::Task<NearbyDevicesNotifier::CheckResult> NearbyDevicesNotifier::checkAddress(Device device)
{
    const LifetimeRef alive = m_lifetime.ref();
    if (!isDiscoverable()) co_return CheckResult{device, device.ip, std::nullopt};
    // The pacer can hold a check back, so lifetime and discoverability are tested again before
    // anything is sent.
    co_await m_checkPacer.turn();
    if (!alive || !isDiscoverable()) co_return CheckResult{device, device.ip, std::nullopt};
    notifierLog().fine(QStringLiteral("Checking %1").arg(device.ip));
    std::optional<Device> answer =
        co_await m_services.discovery.requestInfo(false, device.ip, device.port, device.fingerprint);
    // An answer that arrives after discovery was switched off must not bring the device back into
    // the list.
    if (!alive || !isDiscoverable()) answer.reset();
    co_return CheckResult{device, device.ip, answer};
}

void NearbyDevicesNotifier::onHeartbeatResult(const Device& device, const QString& ip,
                                              const std::optional<Device>& result)
{
    PresenceRecord& record = recordOf(device.fingerprint);
    if (result) {
        upsertDevice(*result);
        return;
    }
    record.failedChecks += 1;
    const Millis now = m_services.time.now();
    // A recently announced peer may miss one check: its first failure makes 1 < 2 and it stays,
    // the second makes 2 and it goes. Without a recent announcement the first failure is enough,
    // and a stale device goes either way.
    const int allowed = record.recentlyAnnounced(now) ? 2 : 1;
    if (record.failedChecks < allowed && !isStale(device, now)) return;
    // The entry may have changed while the check ran, so the line names what is listed at the
    // address now and falls back to the checked device.
    const Device* listed = deviceAt(ip);
    const QString alias = listed ? listed->alias : device.alias;
    const QString address = listed ? listed->ip : ip;
    m_services.networkLog.add(QStringLiteral("[TCP] Removed %1, %2 after %3 failed heartbeat checks")
                                  .arg(alias, address)
                                  .arg(record.failedChecks));
    removeDeviceByIp(ip);
}

// ---- quick check ----

QCoro::Task<> NearbyDevicesNotifier::checkKnownDevices(bool force)
{
    // Runs one quick check at a time and never beside a heartbeat pass. The loop starts over after
    // waiting for a pass, because discoverability, a rival quick check or the last check time may
    // have changed by then.
    const LifetimeRef alive = m_lifetime.ref();
    while (alive && isDiscoverable()) {
        if (quickCheckRunning()) {
            // A copy, since the caller that started the check resets m_quickCheck when it ends.
            // Joining counts as this caller's check, even with force set.
            const SharedTask<Done> running = *m_quickCheck;
            Done done = co_await running.wait();
            (void)done;
            co_return;
        }
        if (heartbeatRunning()) {
            const SharedTask<Done> pass = *m_heartbeat;
            try {
                Done done = co_await pass.wait();
                (void)done;
            } catch (const std::exception&) {
                // The pass logs its own failure.
            }
            continue;
        }
        // Force skips only this interval, not the waiting above.
        if (!force && m_lastQuickCheck && m_services.time.now() - *m_lastQuickCheck < kQuickCheckInterval) co_return;

        const SharedTask<Done> check = SharedTask<Done>::start(quickCheckBody());
        m_quickCheck = check;
        // Kept until the bookkeeping below is done, so a failed check also releases m_quickCheck
        // and starts the interval before the caller gets the exception.
        std::exception_ptr failure;
        try {
            Done done = co_await check.wait();
            (void)done;
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive) {
            m_lastQuickCheck = m_services.time.now();
            if (m_quickCheck && *m_quickCheck == check) m_quickCheck.reset();
        }
        if (failure) std::rethrow_exception(failure);
        co_return;
    }
}

QCoro::Task<NearbyDevicesNotifier::Done> NearbyDevicesNotifier::quickCheckBody()
{
    const LifetimeRef alive = m_lifetime.ref();
    if (!isDiscoverable()) co_return true;
    // Stale devices go first and cost no request. Unlike the heartbeat, the check then takes all
    // others that are not busy, whether due or not.
    pruneStaleDevices();
    const std::set<QString> busy = busyFingerprints();
    std::vector<TaskPool<CheckResult>::Job> jobs;
    for (const auto& [ip, device] : state().devices) {
        if (isBusy(busy, device.fingerprint)) continue;
        jobs.push_back([this, alive, device]() -> QCoro::Task<CheckResult> {
            if (!alive) return ready(CheckResult{device, device.ip, std::nullopt});
            return checkAddress(device);
        });
    }
    if (jobs.empty()) co_return true;
    auto pool = TaskPool<CheckResult>::start(m_services.desktop ? 85 : 64, std::move(jobs));
    while (true) {
        std::optional<CheckResult> result = co_await pool->next();
        if (!alive || !result) break;
        if (!isDiscoverable()) {
            pool->stop();
            break;
        }
        // Stricter than the heartbeat: a single missing answer removes the device, even if it
        // announced itself recently.
        if (result->answer)
            upsertDevice(*result->answer);
        else
            removeDeviceByIp(result->ip);
    }
    co_return true;
}

// ---- endpoint verification and requests ----

std::optional<Device> NearbyDevicesNotifier::checkCachedFingerprint(const Device* device,
                                                                    const std::optional<QString>& expected)
{
    // Answers from the list instead of the network. Without an expected fingerprint any listed
    // device will do; a mismatch is logged and gives nothing, so the caller does not get a
    // different peer from the one it asked for.
    if (!device) return std::nullopt;
    if (!expected || fingerprintsMatch(device->fingerprint, *expected)) return *device;
    m_services.networkLog.add(
        QStringLiteral("[TCP] Ignored cached device fingerprint mismatch from %1: expected %2, got %3")
            .arg(device->ip, *expected, device->fingerprint));
    return std::nullopt;
}

bool NearbyDevicesNotifier::isCanonicalAddress(const QString& ip)
{
    // Devices are listed and contacted only under the one form of their address.
    if (canonicalIpv4(ip)) return true;
    m_services.networkLog.add(QStringLiteral("[TCP] Ignored an address that is not a plain IPv4 address: %1").arg(ip));
    return false;
}

QCoro::Task<std::optional<Device>> NearbyDevicesNotifier::verifyEndpoint(QString ip, int port,
                                                                         std::optional<QString> expected)
{
    const LifetimeRef alive = m_lifetime.ref();
    if (!isDiscoverable() || !isCanonicalAddress(ip)) co_return std::nullopt;
    const QString key = ip + u':' + QString::number(port);

    // A burst of announcements from one endpoint shares a single request. A finished check may
    // still sit in the map until its starter resumes, so it is not joined.
    if (const auto running = m_inFlightChecks.find(key);
        running != m_inFlightChecks.end() && !running->second.isDone()) {
        const SharedTask<std::optional<Device>> shared = running->second;
        std::optional<Device> answered = co_await shared.wait();
        (void)answered;
        if (!alive) co_return std::nullopt;
        // The shared answer was checked against the starter's expected fingerprint, not this
        // caller's, so the listed device is compared again here.
        co_return checkCachedFingerprint(deviceAt(ip), expected);
    }

    const Millis now = m_services.time.now();
    const Device* listed = deviceAt(ip);
    const auto last = m_lastCheckByEndpoint.find(key);
    // A recent check counts only while a device is listed there with the same port. After a failed
    // first contact nothing is listed, so the next call asks again.
    if (listed && listed->port == port && last != m_lastCheckByEndpoint.end() && now - last->second < kEndpointCacheTtl)
        co_return checkCachedFingerprint(listed, expected);

    const SharedTask<std::optional<Device>> check =
        SharedTask<std::optional<Device>>::start(sendHelloTo(ip, port, expected));
    m_inFlightChecks.insert_or_assign(key, check);
    // A check older than the cache's life decides nothing: forgotten, so announcements from ever
    // new sources cannot grow the map.
    std::erase_if(m_lastCheckByEndpoint, [now](const auto& entry) { return now - entry.second >= kEndpointCacheTtl; });
    // The time of the start, not of the answer, so a slow request uses up part of its own cache
    // life.
    m_lastCheckByEndpoint[key] = now;
    std::optional<Device> result;
    std::exception_ptr failure;
    try {
        std::optional<Device> answered = co_await check.wait();
        result = std::move(answered);
    } catch (...) {
        failure = std::current_exception();
    }
    // Failure or not, the entry goes before the exception is passed on. The comparison spares a
    // newer check that has taken the same key.
    if (alive) {
        const auto stored = m_inFlightChecks.find(key);
        if (stored != m_inFlightChecks.end() && stored->second == check) m_inFlightChecks.erase(stored);
    }
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<> NearbyDevicesNotifier::updateFavoriteAddress(const Device& device)
{
    // Named first: g++ 12 destroys a braced temporary inside a co_await expression twice.
    UpdateFavoriteAddressAction action{device.fingerprint, device.alias, device.ip, device.port};
    co_await m_services.favorites.dispatch(std::move(action));
}

QCoro::Task<std::optional<Device>> NearbyDevicesNotifier::sendHelloTo(QString ip, int port,
                                                                      std::optional<QString> expected)
{
    const LifetimeRef alive = m_lifetime.ref();
    if (!isDiscoverable()) co_return std::nullopt;
    notifierLog().fine(QStringLiteral("Sending /HELLO to %1").arg(ip));
    std::optional<Device> device = co_await m_services.discovery.sendHello(expected, ip, port);
    if (!alive) co_return std::nullopt;
    // If discovery was switched off during the request, the answer is still returned but changes
    // neither the list nor the favorites.
    if (device && isDiscoverable()) {
        upsertDevice(*device);
        co_await updateFavoriteAddress(*device);
    }
    co_return device;
}

QCoro::Task<std::optional<Device>> NearbyDevicesNotifier::requestDevice(QString ip, int port,
                                                                        std::optional<QString> expected)
{
    // Updates the favorite's address but not the device list; listing the result is up to callers
    // such as refreshDevice and addAnnouncedPeer.
    const LifetimeRef alive = m_lifetime.ref();
    if (!isDiscoverable() || !isCanonicalAddress(ip)) co_return std::nullopt;
    notifierLog().fine(QStringLiteral("Requesting %1").arg(ip));
    std::optional<Device> device = co_await m_services.discovery.requestInfo(false, ip, port, expected);
    if (!alive) co_return std::nullopt;
    if (device && isDiscoverable()) co_await updateFavoriteAddress(*device);
    co_return device;
}

QCoro::Task<bool> NearbyDevicesNotifier::refreshDevice(Device device)
{
    const LifetimeRef alive = m_lifetime.ref();
    if (!isDiscoverable()) co_return false;
    std::optional<Device> result = co_await requestDevice(device.ip, device.port, device.fingerprint);
    if (!alive) co_return false;
    // No answer from the expected peer means removal at once, without the second chance the
    // heartbeat gives a recently announced device.
    if (!result) {
        removeDeviceByIp(device.ip);
        co_return false;
    }
    upsertDevice(*result);
    co_return true;
}

QCoro::Task<> NearbyDevicesNotifier::addAnnouncedPeer(QString ip, int port, std::optional<QString> fingerprint)
{
    const LifetimeRef alive = m_lifetime.ref();
    if (!isDiscoverable()) co_return;
    // Already listed at this address and port, so no request is needed. If the announcement names
    // another fingerprint, the address may have a new owner and is asked.
    if (const Device* listed = deviceAt(ip);
        listed && listed->port == port && (!fingerprint || fingerprintsMatch(listed->fingerprint, *fingerprint)))
        co_return;
    std::optional<Device> result = co_await requestDevice(ip, port, fingerprint);
    if (!alive) co_return;
    if (result && isDiscoverable()) upsertDevice(*result);
}

} // namespace loomtide
