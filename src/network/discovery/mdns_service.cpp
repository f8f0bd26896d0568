/*
 * Advertises this device over mDNS and browses for others, carrying each found service through a
 * resolve and a check of its addresses to a sighting in the registry. Found services wait in
 * m_resolveLine and checks in m_checkLine. One pump, always run from a timer, hands out turns from
 * both. The generation number ties events and suspended checks to the browse they began under, so
 * whatever outlives a stop is recognised as stale. Startups and verifications are shared runs: a
 * second caller joins the one in flight instead of starting another.
 */
#include "network/discovery/mdns_service.h"

#include "core/util/async.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/network_log_notifier.h"
#include "network/discovery/mdns_candidates.h"

#include <QTimer>

namespace loomtide {

namespace {

Logger mdnsLog()
{
    return Logger::get(QStringLiteral("Mdns"));
}

// Rethrows the stored exception to read its text, so the pointer must not be null.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

MdnsService::MdnsService() = default;

MdnsService::MdnsService(MdnsServiceDeps deps) : m_deps(std::move(deps))
{
    // A place freed by any stranger probe may be the one a waiting check needs.
    if (m_deps.probes)
        m_deps.probes->setWhenFree([this, alive = m_lifetime.ref()] {
            // Without a waiting check a freed place changes nothing here, so no pump is scheduled.
            // The lifetime reference is tested first because the other operands read members.
            if (alive && !m_checkLine.empty()) schedulePump();
        });
}

MdnsService::~MdnsService()
{
    // Takes back the callback, which captures this object.
    if (m_deps.probes) m_deps.probes->setWhenFree({});
}

void MdnsService::addLine(const QString& line)
{
    // The log is optional; without one the line is dropped.
    if (m_deps.log) m_deps.log->add(line);
}

// Lets no exception out: a failure ends as a warning and the wrapped task completes normally.
// Callers of advertise and browse therefore see no throw from a failed startup; only m_broadcast
// or m_discovery tells whether it worked.
QCoro::Task<> MdnsService::guard(QCoro::Task<> task, QString what)
{
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) mdnsLog().warning(QStringLiteral("Unexpected mDNS %1 failure").arg(what), failureText(failure));
}

// Does nothing while an advertisement runs. A call made during a startup waits for that one, and
// its own port is not used.
QCoro::Task<> MdnsService::advertise(int port)
{
    if (m_broadcast) co_return;
    if (m_advertiseInFlight) {
        const MdnsSharedRun running = m_advertiseInFlight;
        co_await running.wait(false);
        co_return;
    }
    const MdnsSharedRun run = MdnsSharedRun::start(guard(advertiseBody(port), QStringLiteral("advertise startup")));
    m_advertiseInFlight = run;
    co_await run.wait(false);
    // A stop may have cleared the field during the wait and a later call may have stored a new
    // run, so only this call's own run is removed.
    if (m_advertiseInFlight == run) m_advertiseInFlight = {};
}

// Sets m_broadcast only once the start has succeeded, so a non-null value means a running
// advertisement. Errors of type Error are reported here; anything else passes on to guard.
QCoro::Task<> MdnsService::advertiseBody(int port)
{
    const QString name = mdnsInstanceName(m_deps.deviceName());
    MdnsServiceInfo service{name, kServiceType, port, mdnsTxtAttributes(m_deps.fingerprint(), m_deps.localIps())};
    std::unique_ptr<MdnsAdvertisement> advertisement;
    std::exception_ptr failure;
    try {
        advertisement = m_deps.backend->createAdvertisement(service);
        co_await advertisement->ready();
        // Subscribed before the start, so the first reply already finds a handler.
        advertisement->subscribe([this](const MdnsAdvertisementEvent& event) { onBroadcastEvent(event); });
        co_await advertisement->start();
        m_broadcast = std::move(advertisement);
        m_broadcastName = name;
        addLine(QStringLiteral("[mDNS] Advertising \"%1\" on %2 port %3").arg(name, kServiceType).arg(port));
    } catch (const Error&) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    const QString error = failureText(failure);
    mdnsLog().warning(QStringLiteral("Failed to advertise mDNS service"), error);
    addLine(QStringLiteral("[mDNS] Advertise failed: ") + error);
    if (advertisement) {
        // The handler captures this object, so it is removed before the failed advertisement is
        // let go.
        advertisement->subscribe({});
        advertisement.reset();
    }
    m_broadcast.reset();
}

QCoro::Task<> MdnsService::stopAdvertising()
{
    // A startup under way is waited for first; otherwise it could set m_broadcast after this stop
    // had found nothing to end.
    if (m_advertiseInFlight) {
        const MdnsSharedRun running = m_advertiseInFlight;
        co_await running.wait(false);
    }
    // Moved out before the wait below, so an advertise call arriving while the old one stops
    // begins a fresh startup.
    std::unique_ptr<MdnsAdvertisement> advertisement = std::move(m_broadcast);
    const QString name = m_broadcastName;
    m_advertiseInFlight = {};
    if (!advertisement) co_return;
    try {
        // A failing stop is ignored, so the handler is still removed and the advertisement
        // released.
        co_await advertisement->stop();
    } catch (...) {
    }
    advertisement->subscribe({});
    addLine(QStringLiteral("[mDNS] Stopped advertising \"%1\"").arg(name));
}

// Follows the same scheme as advertise, with m_discovery as the sign of a running browse.
QCoro::Task<> MdnsService::browse()
{
    if (m_discovery) co_return;
    if (m_browseInFlight) {
        const MdnsSharedRun running = m_browseInFlight;
        co_await running.wait(false);
        co_return;
    }
    const MdnsSharedRun run = MdnsSharedRun::start(guard(browseBody(), QStringLiteral("browse startup")));
    m_browseInFlight = run;
    co_await run.wait(false);
    if (m_browseInFlight == run) m_browseInFlight = {};
}

QCoro::Task<> MdnsService::browseBody()
{
    const QString fingerprint = m_deps.fingerprint();
    // Both starting and stopping raise the number. If a browse runs as 5, its stop makes it 6 and
    // the next browse 7, so a late event carrying 5 matches neither.
    const int generation = ++m_generation;
    std::shared_ptr<MdnsBrowse> discovery;
    std::exception_ptr failure;
    try {
        discovery = m_deps.backend->createBrowse(kServiceType);
        co_await discovery->ready();
        // Weak because the browse holds the handler and the handler holds this pointer: a shared
        // one would keep the browse alive in a cycle.
        std::weak_ptr<MdnsBrowse> resolver = discovery;
        // Set before the start, since a service may be found and pumped before m_discovery is
        // assigned.
        m_resolver = resolver;
        discovery->subscribe([this, fingerprint, generation, resolver](const MdnsBrowseEvent& event) {
            onDiscoveryEvent(event, fingerprint, generation, resolver);
        });
        co_await discovery->start();
        m_discovery = discovery;
        addLine(QStringLiteral("[mDNS] Browsing ") + kServiceType);
    } catch (const Error&) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    const QString error = failureText(failure);
    mdnsLog().warning(QStringLiteral("Failed to start mDNS browse"), error);
    addLine(QStringLiteral("[mDNS] Browse failed: ") + error);
    if (discovery) discovery->subscribe({});
    m_discovery.reset();
}

// Clears the state of the browse before waiting for the backend to stop, so a new browse begun
// meanwhile does not have its own entries wiped.
QCoro::Task<> MdnsService::stopBrowsing()
{
    if (m_browseInFlight) {
        const MdnsSharedRun running = m_browseInFlight;
        co_await running.wait(false);
    }
    std::shared_ptr<MdnsBrowse> discovery = std::move(m_discovery);
    m_discovery.reset();
    m_browseInFlight = {};
    // Checks suspended in a wait compare against this when they wake, and give up.
    ++m_generation;
    // The registry is not told: its own heartbeat takes care of devices that went quiet.
    m_endpoints.clear();
    m_verifications.clear();
    m_resolver.reset();
    m_resolveLine.takeAll();
    m_resolveWaiting.clear();
    m_resolving.clear();
    // Each waiting check is a suspended coroutine. Answering with no place wakes it to return;
    // merely dropping the entries would leave it without an answer.
    for (const auto& waiting : m_checkLine.takeAll())
        waiting.answer(std::nullopt);
    if (!discovery) co_return;
    try {
        co_await discovery->stop();
    } catch (...) {
    }
    discovery->subscribe({});
    addLine(QStringLiteral("[mDNS] Stopped browsing ") + kServiceType);
}

void MdnsService::onBroadcastEvent(const MdnsAdvertisementEvent& event)
{
    if (event.kind == MdnsAdvertisementEvent::Kind::nameAlreadyExists)
        addLine(QStringLiteral("[mDNS] Advertise name already exists: ") + event.service.name);
}

// Events from an earlier generation change no state: each case tests it here or in the method it
// calls. A failed resolve is still written to the log.
void MdnsService::onDiscoveryEvent(const MdnsBrowseEvent& event, const QString& fingerprint, int generation,
                                   const std::weak_ptr<MdnsBrowse>& resolver)
{
    (void)resolver;
    const bool current = generation == m_generation;
    switch (event.kind) {
    case MdnsBrowseEvent::Kind::found:
        if (event.service && current) enqueueResolve(*event.service);
        break;
    case MdnsBrowseEvent::Kind::resolved:
        if (event.service) {
            // The resolve place is given back before the check starts, so slow HTTPS checks do not
            // hold up further resolves.
            if (current) resolveEnded(event.service->name);
            startDetached(guard(verifyService(*event.service, fingerprint, generation),
                                QStringLiteral("verify ") + event.service->name),
                          QStringLiteral("mDNS verify"), mdnsLog());
        }
        break;
    case MdnsBrowseEvent::Kind::lost:
        if (event.service) {
            if (current) {
                // Gone: nothing left to resolve, and its resolve (if any) ends without a word.
                const QString name = event.service->name;
                // The line is searched only when the name was really waiting; set and line must
                // lose it together, or a later find of the same name would be refused.
                if (m_resolveWaiting.erase(name))
                    m_resolveLine.removeIf([&name](const MdnsServiceInfo& s) { return s.name == name; });
                // No further event will come for this name, so its place has to be freed here.
                resolveEnded(name);
            }
            onServiceLost(*event.service, generation);
        }
        break;
    case MdnsBrowseEvent::Kind::resolveFailed:
        if (event.service && current) resolveEnded(event.service->name);
        addLine(QStringLiteral("[mDNS] Resolve failed for ") +
                (event.service ? event.service->name : QStringLiteral("null")));
        break;
    default:
        break;
    }
}

void MdnsService::enqueueResolve(const MdnsServiceInfo& service)
{
    if (!service.hostAddresses.isEmpty()) return;
    // A name is either waiting or resolving, never both. The insert runs only when it is not
    // resolving, and fails on one already waiting, so repeated finds add nothing.
    if (m_resolving.contains(service.name) || !m_resolveWaiting.insert(service.name).second) return;
    m_resolveLine.push(service.host, service);
    schedulePump();
}

void MdnsService::resolveEnded(const QString& name)
{
    // Ending a name twice, or one that was never started, erases nothing and schedules nothing.
    if (m_resolving.erase(name)) schedulePump();
}

void MdnsService::schedulePump()
{
    // Several changes within one turn of the loop share a single pump.
    if (m_pumpScheduled) return;
    m_pumpScheduled = true;
    // Off the handler that noticed the change: a resolve opens its connections later, one per turn
    // of the event loop.
    QTimer::singleShot(0, [this, alive = m_lifetime.ref()] {
        // The timer has no receiver object to cancel it, so it can fire after this service is
        // gone.
        if (!alive) return;
        // Cleared before the pump, which may need to schedule the next one.
        m_pumpScheduled = false;
        pump();
    });
}

// Serves as many waiting checks as there are free places, but starts at most one resolve per run.
void MdnsService::pump()
{
    // Waiting checks first: their places free no connection of ours.
    while (!m_checkLine.empty()) {
        // The place is taken before the line is popped: when none is free, the waiting check keeps
        // its position and its host is not charged a turn.
        std::optional<ProbeLimiter::Slot> slot = m_deps.probes->tryAcquire(ProbeKind::mdns, {});
        if (!slot) break;
        if (const auto waiting = m_checkLine.pop()) waiting->answer(std::move(slot));
    }
    // At the limit nothing is rescheduled; resolveEnded does that when a name leaves m_resolving.
    if (static_cast<int>(m_resolving.size()) >= kMaxResolves || m_resolveLine.empty()) return;
    const std::optional<MdnsServiceInfo> next = m_resolveLine.pop();
    m_resolveWaiting.erase(next->name);
    // Entered before the resolve starts, so a resolve that fails at once finds its name to remove.
    m_resolving.insert(next->name);
    startDetached(guard(resolveService(*next, m_resolver), QStringLiteral("resolve ") + next->name),
                  QStringLiteral("mDNS resolve"), mdnsLog());
    if (static_cast<int>(m_resolving.size()) < kMaxResolves && !m_resolveLine.empty()) schedulePump();
}

QCoro::Task<std::optional<ProbeLimiter::Slot>> MdnsService::checkPlace(QString host, int generation)
{
    // The direct way is open only while nobody waits, so a newcomer cannot overtake the line.
    if (m_checkLine.empty()) {
        if (std::optional<ProbeLimiter::Slot> slot = m_deps.probes->tryAcquire(ProbeKind::mdns, {})) {
            // Counts the place as a turn. If host A gets one directly and then A and a never
            // served host B both wait, B goes first.
            m_checkLine.noteServed(host);
            co_return slot;
        }
    }
    // In line, never dropped: its turn comes when a place frees, per announcing host.
    const LifetimeRef alive = m_lifetime.ref();
    const OneShot<std::optional<ProbeLimiter::Slot>> waiting;
    // The line holds a copy of the one-shot; answering that copy in pump or stopBrowsing resumes
    // the wait below.
    m_checkLine.push(host, waiting);
    std::optional<ProbeLimiter::Slot> slot = co_await waiting.wait();
    // The lifetime is tested before m_generation, which must not be read once the service is gone.
    if (!alive || generation != m_generation) co_return std::nullopt;
    co_return slot;
}

// Success here only means the request was accepted: the name stays in m_resolving until a
// resolved, failed or lost event. If the browse is gone or the request throws, the place is freed
// at once.
QCoro::Task<> MdnsService::resolveService(MdnsServiceInfo service, std::weak_ptr<MdnsBrowse> resolver)
{
    std::exception_ptr failure;
    try {
        if (auto discovery = resolver.lock())
            co_await discovery->resolve(service);
        else
            resolveEnded(service.name);
    } catch (const Error&) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    resolveEnded(service.name);
    const QString error = failureText(failure);
    mdnsLog().warning(QStringLiteral("Failed to resolve mDNS service ") + service.name, error);
    addLine(QStringLiteral("[mDNS] Resolve failed for %1: %2").arg(service.name, error));
}

// Drops stale services, this device's own advertisement and unaccepted protocol versions, then
// runs one verification per key. A missing or empty version is let through.
QCoro::Task<> MdnsService::verifyService(MdnsServiceInfo service, QString fingerprint, int generation)
{
    if (generation != m_generation) co_return;
    const std::optional<QString> txtFingerprint = service.txtValue(QStringLiteral("fp"));
    if (txtFingerprint && *txtFingerprint == fingerprint) co_return;
    const std::optional<QString> version = service.txtValue(QStringLiteral("v"));
    if (version && !version->isEmpty() && !isAcceptedProtocolVersion(*version)) co_return;

    // With a fingerprint, one device advertised under two names shares a run, and letter case does
    // not matter: "AB12" and "ab12" give the same key. Otherwise the name is the key.
    const QString key = txtFingerprint ? txtFingerprint->toLower() : service.name;
    if (const auto it = m_verifications.find(key); it != m_verifications.end()) {
        const MdnsSharedRun running = it->second;
        co_await running.wait(false);
        co_return;
    }
    const MdnsSharedRun run = MdnsSharedRun::start(verifyCandidates(service, txtFingerprint, generation));
    m_verifications[key] = run;
    std::exception_ptr failure;
    try {
        co_await run.wait(true);
    } catch (...) {
        // Held until the map entry is gone, then rethrown for guard to log; an entry left behind
        // would make later calls join a finished run.
        failure = std::current_exception();
    }
    if (const auto it = m_verifications.find(key); it != m_verifications.end() && it->second == run)
        m_verifications.erase(it);
    if (failure) std::rethrow_exception(failure);
}

std::optional<Device> MdnsService::knownEndpoint(const MdnsServiceInfo& service,
                                                 const std::optional<QString>& fingerprint,
                                                 const QStringList& candidates) const
{
    const std::optional<Device> device = m_deps.registry->deviceByFingerprint(fingerprint);
    if (device && device->port == service.port && candidates.contains(device->ip)) return device;
    return std::nullopt;
}

QCoro::Task<> MdnsService::verifyCandidates(MdnsServiceInfo service, std::optional<QString> txtFingerprint,
                                            int generation)
{
    if (generation != m_generation) co_return;
    const std::optional<Device> known = m_deps.registry->deviceByFingerprint(txtFingerprint);
    // Ranks the known address first if the service still lists it.
    const std::optional<QString> knownIp = known ? std::optional<QString>(known->ip) : std::nullopt;
    const QStringList candidates = candidateAddresses(service, knownIp, m_deps.localIps());
    if (candidates.isEmpty()) co_return;
    // Needs no HTTPS check, and so takes no place.
    if (const auto device = knownEndpoint(service, txtFingerprint, candidates)) {
        recordEndpoint(service, txtFingerprint, *device, true);
        co_return;
    }
    // Anyone on the link can advertise a service: its checks take a capped share of the places of
    // the probes that strangers can start, one place for the whole run, waiting for it in line.
    const LifetimeRef alive = m_lifetime.ref();
    // Held in this local until the run returns, across all candidates.
    const std::optional<ProbeLimiter::Slot> slot = co_await checkPlace(service.host, generation);
    if (!alive || !slot) co_return;
    // One after another: the first candidate usually answers, and a peer is not flooded.
    for (const QString& candidate : candidates) {
        if (generation != m_generation) co_return;
        const std::optional<Device> device =
            co_await m_deps.registry->verifyEndpoint(candidate, service.port, txtFingerprint);
        // Browsing may have stopped during the request; its result must then not enter the cleared
        // endpoint map.
        if (generation != m_generation) co_return;
        if (device) {
            recordEndpoint(service, txtFingerprint, *device, false);
            co_return;
        }
        // Without a fingerprint the registry has nothing to look up.
        if (txtFingerprint && !txtFingerprint->isEmpty()) {
            // The device may have become known meanwhile, through another discovery path.
            if (const auto knownNow = knownEndpoint(service, txtFingerprint, candidates)) {
                recordEndpoint(service, txtFingerprint, *knownNow, true);
                co_return;
            }
        }
    }
    addLine(QStringLiteral("[mDNS] Could not verify any endpoint for %1 in %2")
                .arg(service.name, candidates.join(QLatin1Char(','))));
}

void MdnsService::recordEndpoint(const MdnsServiceInfo& service, const std::optional<QString>& txtFingerprint,
                                 const Device& device, bool known)
{
    // Arises only after a fresh check, since a known endpoint has equal ports. With 8000
    // advertised and 8001 reported, the difference is logged and 8001 is stored.
    if (service.port != device.port)
        addLine(QStringLiteral("[mDNS] %1 advertised port %2, but reported %3")
                    .arg(service.name)
                    .arg(service.port)
                    .arg(device.port));
    const QString fingerprint = txtFingerprint && !txtFingerprint->isEmpty() ? *txtFingerprint : device.fingerprint;
    // Kept by service name, which is how onServiceLost finds it; a repeated verification
    // overwrites the entry.
    m_endpoints[service.name] = MdnsEndpoint{device.ip, device.port, fingerprint};
    addLine(
        QStringLiteral("[mDNS] %1 %2 at %3:%4")
            .arg(known ? QStringLiteral("Using known endpoint") : QStringLiteral("Verified"), service.name, device.ip)
            .arg(device.port));
    m_deps.registry->markSeen(fingerprint);
}

// Tells the registry only about services that had a recorded endpoint; one that was never
// confirmed disappears silently.
void MdnsService::onServiceLost(const MdnsServiceInfo& service, int generation)
{
    if (generation != m_generation) return;
    const auto it = m_endpoints.find(service.name);
    if (it == m_endpoints.end()) return;
    // Copied because the erase invalidates the iterator and the values are still needed.
    const MdnsEndpoint endpoint = it->second;
    m_endpoints.erase(it);
    addLine(QStringLiteral("[mDNS] Lost %1 at %2").arg(service.name, endpoint.ip));
    m_deps.registry->onMdnsServiceLost(endpoint.fingerprint, endpoint.ip, endpoint.port);
}

} // namespace loomtide
