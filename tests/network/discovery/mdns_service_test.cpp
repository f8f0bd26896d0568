/*
 * Tests the mDNS service as a whole against a fake backend and a fake registry. A test starts a
 * browse or an advertisement, emits events by hand, and then looks at the verified endpoints, the
 * recorded endpoint checks and the log lines. The usual path is found, resolve, resolved, check,
 * endpoint; many tests stop it halfway by leaving a check unanswered. Work is continued from the
 * event loop, so a test has to call drainEvents or waitUntil before it looks at the outcome. The
 * last tests flood the service to check its limits and its waiting lines.
 */
#include "network/discovery/mdns_service.h"

#include "core/util/network_log_notifier.h"
#include "fake_mdns_backend.h"
#include "log_capture.h"
#include "network/discovery/mdns_candidates.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <set>

using namespace loomtide;
using Kind = MdnsBrowseEvent::Kind;

namespace {

const QString kOwnFp = QStringLiteral("00112233445566778899aabbccddeeff00112233");
const QString kPeerFp = QStringLiteral("aabbccddeeff00112233445566778899aabbccdd");

// Wires one service to the fakes. The service takes ownership of the backend, so m_backend is just
// a view that is valid as long as m_service lives.
class MdnsServiceTest : public ::testing::Test {
protected:
    MdnsServiceTest()
    {
        auto backend = std::make_unique<test::FakeMdnsBackend>();
        m_backend = backend.get();
        MdnsServiceDeps deps;
        deps.backend = std::move(backend);
        deps.registry = &m_registry;
        deps.log = &m_log;
        // The name and the local addresses are read through the fixture on each call, so a test
        // can still change them after the service has been constructed.
        deps.deviceName = [this] { return m_deviceName; };
        deps.fingerprint = [] { return kOwnFp; };
        deps.localIps = [this] { return m_localIps; };
        // Shared with the service, so a test can take places in the same limiter itself.
        deps.probes = m_probes;
        m_service = std::make_unique<MdnsService>(std::move(deps));
    }

    QStringList lines() const
    {
        QStringList out;
        for (const auto& e : m_log.state())
            out << e.log;
        return out;
    }
    QStringList mdnsLines() const { return lines().filter(QStringLiteral("[mDNS] ")); }

    // The returned browse is owned by the service, so the reference must not be used after
    // stopBrowsing() has released it.
    test::FakeMdnsBackend::Browse& startBrowse()
    {
        test::runTask(m_service->browse());
        return *m_backend->browses.back();
    }

    // By default a complete, acceptable service. std::nullopt leaves out "fp" or "v", and an empty
    // ip4 leaves out that key; an empty v instead gives a "v" entry without a value, which is a
    // case of its own below.
    static MdnsServiceInfo peer(const QString& name = QStringLiteral("Peer"), std::optional<QString> fp = kPeerFp,
                                std::optional<QString> v = QStringLiteral("L10"),
                                QString ip4 = QStringLiteral("192.168.1.77"), int port = 41282)
    {
        MdnsServiceInfo s{name, MdnsService::kServiceType, port};
        if (v) s.txt.emplace_back(QStringLiteral("v"), *v);
        if (fp) s.txt.emplace_back(QStringLiteral("fp"), *fp);
        if (!ip4.isEmpty()) s.txt.emplace_back(QStringLiteral("ip4"), ip4);
        return s;
    }
    static Device device(const QString& ip, int port = 41282, const QString& fp = kPeerFp)
    {
        return Device{ip, port, fp, QStringLiteral("Peer")};
    }
    // answerAll(std::nullopt) answers each check with "no device". That differs from clearing
    // autoAnswer, which leaves new checks pending until the test answers them.
    void answerAll(std::optional<Device> answer)
    {
        m_registry.autoAnswer = [answer](const QString&, int, const std::optional<QString>&) { return answer; };
    }

    QString m_deviceName = QStringLiteral("Desk");
    QStringList m_localIps{QStringLiteral("192.168.1.20")};
    test::FakeMdnsBackend* m_backend = nullptr;
    test::FakeMdnsRegistry m_registry;
    std::shared_ptr<ProbeLimiter> m_probes = std::make_shared<ProbeLimiter>();
    NetworkLogNotifier m_log;
    // Declared last and so destroyed first, while the registry and the log it points to still
    // exist.
    std::unique_ptr<MdnsService> m_service;
};

} // namespace

TEST_F(MdnsServiceTest, AdvertisesOnceAndStops)
{
    m_localIps = {QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5")};
    test::runTask(m_service->advertise(41282));
    // Already advertising, so this call changes nothing: there is one advertisement, and its port
    // stays 41282.
    test::runTask(m_service->advertise(5000));
    ASSERT_EQ(m_backend->advertisements.size(), 1u);
    const MdnsServiceInfo& s = m_backend->advertisements[0]->service;
    EXPECT_EQ(s.name, "Desk");
    EXPECT_EQ(s.type, "_corvel-loomtide._tcp");
    EXPECT_EQ(s.port, 41282);
    EXPECT_EQ(s.txt, mdnsTxtAttributes(kOwnFp, m_localIps));
    EXPECT_TRUE(m_backend->advertisements[0]->running);
    EXPECT_TRUE(m_service->isAdvertising());

    test::runTask(m_service->stopAdvertising());
    // The second stop finds nothing to stop and must not log a second "Stopped" line.
    test::runTask(m_service->stopAdvertising());
    EXPECT_FALSE(m_service->isAdvertising());
    EXPECT_EQ(mdnsLines(), QStringList({"[mDNS] Advertising \"Desk\" on _corvel-loomtide._tcp port 41282",
                                        "[mDNS] Stopped advertising \"Desk\""}));
}

TEST_F(MdnsServiceTest, ConcurrentStartsShareOneStart)
{
    // Both tasks are created before either is awaited. The second call must neither open a browse
    // of its own nor raise the generation again.
    auto first = m_service->browse();
    auto second = m_service->browse();
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    EXPECT_EQ(m_backend->browses.size(), 1u);
    EXPECT_EQ(m_service->generation(), 1);
}

TEST_F(MdnsServiceTest, FailedStartsAreLoggedAndRetried)
{
    test::LogCapture capture(LogLevel::Warning);
    m_backend->failStart = true;
    test::runTask(m_service->advertise(41282));
    test::runTask(m_service->browse());
    EXPECT_FALSE(m_service->isAdvertising());
    EXPECT_FALSE(m_service->isBrowsing());
    EXPECT_EQ(mdnsLines(),
              QStringList({"[mDNS] Advertise failed: daemon not running", "[mDNS] Browse failed: daemon not running"}));
    const QStringList warnings = capture.messages();
    EXPECT_TRUE(warnings.contains("Failed to advertise mDNS service"));
    EXPECT_TRUE(warnings.contains("Failed to start mDNS browse"));

    m_backend->failStart = false;
    test::runTask(m_service->advertise(41282));
    EXPECT_TRUE(m_service->isAdvertising());
    // Each attempt creates a new advertisement, so the list holds the failed one and the running
    // one. Only the last may be looked at.
    EXPECT_EQ(m_backend->advertisements.size(), 2u);
}

TEST_F(MdnsServiceTest, RenamedRegistrationLogsTheRequestedName)
{
    // A name of spaces falls back to "Loomtide", and the log lines use that fallback too.
    m_deviceName = QStringLiteral("   ");
    test::runTask(m_service->advertise(41282));
    auto* ad = m_backend->advertisements.back();
    EXPECT_EQ(ad->service.name, "Loomtide");
    ad->emitEvent(MdnsAdvertisementEvent::Kind::started);
    ad->emitEvent(MdnsAdvertisementEvent::Kind::nameAlreadyExists);
    EXPECT_EQ(mdnsLines().last(), "[mDNS] Advertise name already exists: Loomtide");
    // A name conflict is reported but does not end the advertising.
    EXPECT_TRUE(m_service->isAdvertising());
}

TEST_F(MdnsServiceTest, FoundResolvedVerifiedAndLost)
{
    // Checks are answered at once from here on, so a resolved event leads to an endpoint without
    // further help from the test.
    answerAll(device(QStringLiteral("192.168.1.77")));
    auto& browse = startBrowse();
    const MdnsServiceInfo service = peer();
    browse.emitEvent(Kind::found, service);
    // Resolves start from the event loop, not inside the browse's handler.
    ASSERT_TRUE(test::waitUntil([&] { return browse.resolves.size() == 1; }));
    EXPECT_EQ(browse.resolves[0].name, "Peer");

    browse.emitEvent(Kind::resolved, service);
    ASSERT_TRUE(test::waitUntil([&] { return m_service->endpoints().size() == 1; }));
    EXPECT_EQ(m_service->endpoints().at("Peer"), (MdnsEndpoint{"192.168.1.77", 41282, kPeerFp}));
    ASSERT_EQ(m_registry.checks.size(), 1u);
    EXPECT_EQ(m_registry.checks[0].expected, kPeerFp);
    EXPECT_EQ(m_registry.seen, QStringList{kPeerFp});

    // An update that names another address does not move an endpoint that is already verified.
    browse.emitEvent(Kind::updated, peer(QStringLiteral("Peer"), kPeerFp, QStringLiteral("L10"), "10.9.9.9"));
    EXPECT_EQ(m_service->endpoints().at("Peer").ip, "192.168.1.77");

    browse.emitEvent(Kind::lost, service);
    // The first loss has removed the endpoint, so the second finds nothing, and both the registry
    // and the log hear of a single loss.
    browse.emitEvent(Kind::lost, service);
    EXPECT_TRUE(m_service->endpoints().empty());
    EXPECT_EQ(m_registry.lost, QStringList{kPeerFp + " 192.168.1.77:41282"});
    EXPECT_EQ(mdnsLines(),
              QStringList({"[mDNS] Browsing _corvel-loomtide._tcp", "[mDNS] Verified Peer at 192.168.1.77:41282",
                           "[mDNS] Lost Peer at 192.168.1.77"}));

    test::runTask(m_service->stopBrowsing());
    EXPECT_EQ(mdnsLines().last(), "[mDNS] Stopped browsing _corvel-loomtide._tcp");
}

TEST_F(MdnsServiceTest, ServiceChecksBeforeAnyRequest)
{
    answerAll(std::nullopt);
    struct Case {
        MdnsServiceInfo service;
        bool checked;
    };
    // The "Upper" row is checked although it carries this device's own fingerprint: the comparison
    // with the own one respects letter case. An empty or absent version is let through and a
    // different one is not. Without a candidate address there is nothing to check.
    const std::vector<Case> cases{
        {peer(QStringLiteral("Own"), kOwnFp, QStringLiteral("X1")), false},
        {peer(QStringLiteral("Upper"), kOwnFp.toUpper()), true},
        {peer(QStringLiteral("OtherVersion"), kPeerFp, QStringLiteral("X10")), false},
        {peer(QStringLiteral("EmptyVersion"), kPeerFp, QString()), true},
        {peer(QStringLiteral("NoVersion"), QStringLiteral("ff"), std::nullopt), true},
        {peer(QStringLiteral("NoAddresses"), QStringLiteral("ee"), QStringLiteral("L10"), QString()), false},
    };
    auto& browse = startBrowse();
    for (const auto& c : cases) {
        const size_t before = m_registry.checks.size();
        browse.emitEvent(Kind::resolved, c.service);
        test::drainEvents();
        // drainEvents has run the answered check to its end, so the next row starts without a
        // verification still in progress.
        EXPECT_EQ(m_registry.checks.size() > before, c.checked) << c.service.name.toStdString();
    }
    // One line for each checked row: Upper, EmptyVersion and NoVersion. The skipped rows leave no
    // such line, which is also why the last line belongs to NoVersion and not to NoAddresses.
    EXPECT_EQ(mdnsLines().filter("Could not verify").size(), 3);
    EXPECT_EQ(mdnsLines().last(), "[mDNS] Could not verify any endpoint for NoVersion in 192.168.1.77");
}

TEST_F(MdnsServiceTest, TwoResolvesOfOneDeviceRunOneVerification)
{
    auto& browse = startBrowse();
    // The same device seen under two instance names: the key is its fingerprint, lower-cased.
    browse.emitEvent(Kind::resolved, peer());
    browse.emitEvent(Kind::resolved, peer(QStringLiteral("Peer #2"), kPeerFp.toUpper()));
    test::drainEvents();
    ASSERT_EQ(m_registry.checks.size(), 1u);
    m_registry.checks[0].answer.answer(device(QStringLiteral("192.168.1.77")));
    ASSERT_TRUE(test::waitUntil([&] { return m_service->endpoints().size() == 1; }));
    // Gives a second check the chance to appear before the count is compared again; without this
    // the test could pass too early.
    test::drainEvents();
    EXPECT_EQ(m_registry.checks.size(), 1u);

    // Once it finished, a later resolve verifies again.
    browse.emitEvent(Kind::resolved, peer());
    test::drainEvents();
    EXPECT_EQ(m_registry.checks.size(), 2u);
}

TEST_F(MdnsServiceTest, CandidatesAreTriedOneAfterAnother)
{
    m_localIps = {QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5")};
    auto& browse = startBrowse();
    MdnsServiceInfo service =
        peer(QStringLiteral("Peer"), kPeerFp, QStringLiteral("L10"), QStringLiteral("10.0.7.9,169.254.3.3,8.8.8.8"));
    service.hostAddresses = {QStringLiteral("192.168.1.77")};
    browse.emitEvent(Kind::resolved, service);
    test::drainEvents();
    ASSERT_EQ(m_registry.checks.size(), 1u);
    EXPECT_EQ(m_registry.checks[0].ip, "192.168.1.77");
    m_registry.checks[0].answer.answer(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return m_registry.checks.size() == 2; }));
    EXPECT_EQ(m_registry.checks[1].ip, "10.0.7.9");
    // The device reports another port than it advertised.
    m_registry.checks[1].answer.answer(device(QStringLiteral("10.0.7.9"), 5000));
    ASSERT_TRUE(test::waitUntil([&] { return m_service->endpoints().size() == 1; }));
    // The verified second candidate ends the search, so the link-local address is not tried.
    EXPECT_EQ(m_registry.checks.size(), 2u);
    // mid(1) skips the "Browsing" line that startBrowse() leaves. The endpoint is logged with the
    // reported port, not the advertised one.
    EXPECT_EQ(mdnsLines().mid(1), QStringList({"[mDNS] Peer advertised port 41282, but reported 5000",
                                               "[mDNS] Verified Peer at 10.0.7.9:5000"}));
}

TEST_F(MdnsServiceTest, NothingVerifiesListsTheCandidates)
{
    answerAll(std::nullopt);
    auto& browse = startBrowse();
    MdnsServiceInfo service =
        peer(QStringLiteral("Peer"), std::nullopt, QStringLiteral("L10"), QStringLiteral("192.168.1.77,10.0.0.8"));
    browse.emitEvent(Kind::resolved, service);
    // Two lines: "Browsing" and the failure, which lists the candidates in the order they were
    // tried.
    ASSERT_TRUE(test::waitUntil([&] { return mdnsLines().size() == 2; }));
    EXPECT_EQ(mdnsLines().last(), "[mDNS] Could not verify any endpoint for Peer in 192.168.1.77,10.0.0.8");
    ASSERT_EQ(m_registry.checks.size(), 2u);
    // A service without "fp" is checked with no expected fingerprint.
    EXPECT_EQ(m_registry.checks[0].expected, std::nullopt);
    // Without a verified endpoint the loss says nothing.
    browse.emitEvent(Kind::lost, service);
    EXPECT_TRUE(m_registry.lost.isEmpty());
    EXPECT_EQ(mdnsLines().size(), 2);
}

TEST_F(MdnsServiceTest, KnownEndpointNeedsNoRequest)
{
    // The registry holds the peer at one of the addresses advertised below. The upper-case
    // fingerprint still finds it, because the registry's lookup ignores case.
    m_registry.devices = {device(QStringLiteral("10.0.0.8"))};
    auto& browse = startBrowse();
    browse.emitEvent(Kind::resolved, peer(QStringLiteral("Peer"), kPeerFp.toUpper(), QStringLiteral("L10"),
                                          QStringLiteral("192.168.1.77,10.0.0.8")));
    test::drainEvents();
    EXPECT_TRUE(m_registry.checks.empty());
    EXPECT_EQ(mdnsLines().last(), "[mDNS] Using known endpoint Peer at 10.0.0.8:41282");

    // Became known while a check ran: recorded as known after the failed check.
    m_registry.devices.clear();
    browse.emitEvent(Kind::resolved, peer(QStringLiteral("Other"), QStringLiteral("ab"), QStringLiteral("L10"),
                                          QStringLiteral("192.168.1.50")));
    test::drainEvents();
    ASSERT_EQ(m_registry.checks.size(), 1u);
    // Set while the check is pending and before it fails, so only a fresh lookup after the failure
    // can find the device.
    m_registry.devices = {device(QStringLiteral("192.168.1.50"), 41282, QStringLiteral("ab"))};
    m_registry.checks[0].answer.answer(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return m_service->endpoints().count("Other") == 1; }));
    EXPECT_EQ(mdnsLines().last(), "[mDNS] Using known endpoint Other at 192.168.1.50:41282");
}

TEST_F(MdnsServiceTest, StopDuringACheckRecordsNothing)
{
    answerAll(device(QStringLiteral("192.168.1.77")));
    auto* browse = &startBrowse();
    browse->emitEvent(Kind::resolved, peer(QStringLiteral("Early")));
    ASSERT_TRUE(test::waitUntil([&] { return m_service->endpoints().size() == 1; }));
    // New checks stay pending from here on, so the stop below falls into the middle of one.
    m_registry.autoAnswer = nullptr;
    // Its own fingerprint "cc" keeps this service apart from "Early", which is verified already.
    browse->emitEvent(Kind::resolved, peer(QStringLiteral("Late"), QStringLiteral("cc")));
    test::drainEvents();
    ASSERT_EQ(m_registry.checks.size(), 2u);
    // Copied because stopping may release the browse object together with its handler; the copy
    // can still deliver a late event.
    auto subscribedHandler = browse->handler;

    test::runTask(m_service->stopBrowsing());
    EXPECT_TRUE(m_service->endpoints().empty());
    // The check succeeds, but for a browse that has ended, so neither an endpoint nor a markSeen
    // call may follow.
    m_registry.checks[1].answer.answer(device(QStringLiteral("192.168.1.77"), 41282, QStringLiteral("cc")));
    test::drainEvents();
    EXPECT_TRUE(m_service->endpoints().empty());
    // A late lost event of the earlier browse does nothing.
    subscribedHandler({Kind::lost, peer(QStringLiteral("Early"))});
    EXPECT_TRUE(m_registry.lost.isEmpty());
    EXPECT_EQ(m_registry.seen, QStringList{kPeerFp});
    EXPECT_EQ(mdnsLines().last(), "[mDNS] Stopped browsing _corvel-loomtide._tcp");
    // The start made it 1 and the stop made it 2; results that belong to an earlier generation can
    // be told apart this way.
    EXPECT_EQ(m_service->generation(), 2);
}

TEST_F(MdnsServiceTest, ResolveFailures)
{
    auto& browse = startBrowse();
    // The event may come without a service, and the log then says "null" in place of the name.
    browse.emitEvent(Kind::resolveFailed, std::nullopt);
    browse.emitEvent(Kind::resolveFailed, peer(QStringLiteral("Gone")));
    browse.emitEvent(Kind::started, std::nullopt);
    // A service found with addresses already needs no resolution.
    MdnsServiceInfo withAddress = peer();
    withAddress.hostAddresses = {QStringLiteral("192.168.1.77")};
    browse.emitEvent(Kind::found, withAddress);
    test::drainEvents();
    EXPECT_TRUE(browse.resolves.empty());
    EXPECT_EQ(mdnsLines().mid(1), QStringList({"[mDNS] Resolve failed for null", "[mDNS] Resolve failed for Gone"}));
}

// Anyone on the link can advertise a service: its checks hold at most their share of the places
// of the probes strangers can start; the others wait in line, per announcing host, and none is
// dropped.
TEST_F(MdnsServiceTest, ChecksPastTheirShareWaitInLine)
{
    const int share = ProbeLimiter::kMaxMdnsShare;
    auto& browse = startBrowse();
    // Pads the number with zeros to 40 digits, so 7 becomes 39 zeros and a 7. Distinct
    // fingerprints matter, since services with the same one would share a verification and spoil
    // the counts.
    auto fingerprint = [](int i) { return QStringLiteral("%1").arg(i, 40, 10, QLatin1Char('0')); };
    auto fromHost = [&](int i, const QString& host) {
        MdnsServiceInfo s = peer(QStringLiteral("Peer %1").arg(i), fingerprint(i));
        // The host decides in which line a waiting check stands.
        s.host = host;
        return s;
    };
    const int flood = 40;
    for (int i = 0; i < flood; ++i)
        browse.emitEvent(Kind::resolved, fromHost(i, QStringLiteral("flood.local")));
    // Another host's one service, found after the flood.
    browse.emitEvent(Kind::resolved, fromHost(99, QStringLiteral("desk.local")));
    test::drainEvents();
    ASSERT_EQ(m_registry.checks.size(), std::size_t(share));
    // 40 services from the flooding host and one from the other, less those being checked.
    EXPECT_EQ(m_service->checksWaiting(), flood + 1 - share);
    EXPECT_TRUE(mdnsLines().filter(QStringLiteral("Too many")).isEmpty());

    // The first place that frees goes to the other host, not to the flood's next one.
    m_registry.checks[0].answer.answer(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return m_registry.checks.size() == std::size_t(share + 1); }));
    EXPECT_EQ(m_registry.checks.back().expected, fingerprint(99));

    // Every service is checked in its turn, each once.
    m_registry.autoAnswer = [](const QString&, int, const std::optional<QString>&) { return std::nullopt; };
    for (auto& check : m_registry.checks)
        check.answer.answer(std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return m_registry.checks.size() == std::size_t(flood + 1); }));
    test::drainEvents();
    EXPECT_EQ(m_registry.checks.size(), std::size_t(flood + 1));
    // A set drops duplicates: 41 checks with 41 different fingerprints mean that no service was
    // checked twice or left out.
    std::set<QString> checked;
    for (const auto& check : m_registry.checks)
        checked.insert(*check.expected);
    EXPECT_EQ(checked.size(), std::size_t(flood + 1));
    EXPECT_EQ(mdnsLines().filter(QStringLiteral("Could not verify")).size(), flood + 1);
    EXPECT_EQ(m_service->checksWaiting(), 0);
}

// Hundreds of services: at most a few resolves at once, the others wait in line, and every one is
// resolved in its turn; one host's flood does not hold back another host's service.
TEST_F(MdnsServiceTest, ResolvesAreBoundedAndNoneIsLost)
{
    auto& browse = startBrowse();
    const int flood = 300;
    auto found = [&](const QString& name, const QString& host) {
        // Carries no addresses, so each service found this way needs a resolve.
        MdnsServiceInfo s{name, MdnsService::kServiceType};
        s.host = host;
        browse.emitEvent(Kind::found, s);
    };
    for (int i = 0; i < flood; ++i)
        found(QStringLiteral("Flood %1").arg(i), QStringLiteral("flood.local"));
    test::drainEvents();
    ASSERT_EQ(browse.resolves.size(), std::size_t(MdnsService::kMaxResolves));
    found(QStringLiteral("Desk"), QStringLiteral("desk.local"));
    // Found twice (another interface): resolved once.
    found(QStringLiteral("Flood 7"), QStringLiteral("flood.local"));
    found(QStringLiteral("Flood 1"), QStringLiteral("flood.local"));
    test::drainEvents();
    ASSERT_EQ(browse.resolves.size(), std::size_t(MdnsService::kMaxResolves));
    // 300 from the flood and "Desk" make 301. The two repeated names add nothing, whether their
    // first sighting is still waiting or already being resolved.
    EXPECT_EQ(m_service->resolvesWaiting(), flood + 1 - MdnsService::kMaxResolves);

    // Each outcome lets the next one in; the other host's service comes with the first free place.
    auto answer = [&](const MdnsServiceInfo& s, int i) {
        // Odd indexes fail and even ones succeed, because both outcomes have to free a place.
        browse.emitEvent(i % 2 ? Kind::resolveFailed : Kind::resolved, s);
    };
    answer(browse.resolves[0], 0);
    ASSERT_TRUE(test::waitUntil([&] { return browse.resolves.size() == std::size_t(MdnsService::kMaxResolves + 1); }));
    // "Desk" came after 300 others but passes those still waiting, as its host has a line of its
    // own.
    EXPECT_EQ(browse.resolves.back().name, "Desk");

    // A lost service leaves the line and frees its place.
    browse.emitEvent(Kind::lost, MdnsServiceInfo{QStringLiteral("Flood 299"), MdnsService::kServiceType});
    browse.emitEvent(Kind::lost, browse.resolves[1]);
    // resolves[0] has been answered and resolves[1] was lost, so answering goes on at index 2.
    std::size_t answered = 2;
    int mostRunning = 0;
    // Answers one resolve per round until none is left unanswered and none is waiting, noting the
    // highest number running at once.
    while (answered < browse.resolves.size() || m_service->resolvesWaiting() > 0) {
        mostRunning = std::max(mostRunning, m_service->resolvesRunning());
        if (answered < browse.resolves.size()) {
            answer(browse.resolves[answered], static_cast<int>(answered));
            ++answered;
        }
        // Waits for the next resolve to arrive or the line to run empty. If neither happens, the
        // assertion ends the test instead of letting it loop on.
        ASSERT_TRUE(
            test::waitUntil([&] { return browse.resolves.size() > answered || m_service->resolvesWaiting() == 0; }));
    }
    test::drainEvents();
    EXPECT_LE(mostRunning, MdnsService::kMaxResolves);
    std::set<QString> names;
    for (const auto& s : browse.resolves)
        names.insert(s.name);
    // Every service but the one lost while waiting, each once.
    EXPECT_EQ(names.size(), browse.resolves.size());
    // 300 from the flood plus "Desk" less "Flood 299" leaves 300.
    EXPECT_EQ(browse.resolves.size(), std::size_t(flood));
    EXPECT_FALSE(names.contains(QStringLiteral("Flood 299")));

    // A stop forgets the line.
    for (int i = 0; i < 10; ++i)
        found(QStringLiteral("Late %1").arg(i), QString());
    // Stopped before the event loop has run, so these services are caught on their way in; both
    // the waiting and the running count must still end at zero.
    test::runTask(m_service->stopBrowsing());
    test::drainEvents();
    EXPECT_EQ(m_service->resolvesWaiting(), 0);
    EXPECT_EQ(m_service->resolvesRunning(), 0);
}

// The mDNS checks keep to their share: hellos, pairing requests and multicast announcements that
// strangers can start still find their places during a flood of services.
TEST_F(MdnsServiceTest, StrangerProbesKeepTheirPlacesDuringAFlood)
{
    auto& browse = startBrowse();
    // Distinct fingerprints again, so that the hundred services need a hundred separate checks.
    for (int i = 0; i < 100; ++i)
        browse.emitEvent(Kind::resolved, peer(QStringLiteral("Flood %1").arg(i),
                                              QStringLiteral("%1").arg(i, 40, 10, QLatin1Char('0'))));
    test::drainEvents();
    ASSERT_EQ(m_registry.checks.size(), std::size_t(ProbeLimiter::kMaxMdnsShare));
    ProbeLimiter& probes = *m_probes;
    std::vector<ProbeLimiter::Slot> others;
    for (ProbeKind kind : {ProbeKind::hello, ProbeKind::pair, ProbeKind::multicast, ProbeKind::announce}) {
        auto slot = probes.tryAcquire(kind, {});
        ASSERT_TRUE(slot) << int(kind);
        // The stored copy has to hold the place after the local slot goes out of scope, or
        // running() would fall short below.
        others.push_back(*slot);
    }
    // The share of the mDNS checks and the four slots taken here together fill the limiter
    // exactly.
    EXPECT_EQ(probes.running(), ProbeLimiter::kMaxRunning);
    // Full now: a stranger's probe is dropped, as before; the services keep waiting.
    EXPECT_FALSE(probes.tryAcquire(ProbeKind::hello, {}));
    others.clear();
    test::drainEvents();
    // Four places are free again, but the mDNS checks already have their full share and may not
    // move into them.
    EXPECT_EQ(m_registry.checks.size(), std::size_t(ProbeLimiter::kMaxMdnsShare));
    for (auto& check : m_registry.checks)
        check.answer.answer(std::nullopt);
    // Each finished check lets one waiting service in, so a second batch of the same size follows
    // the first.
    ASSERT_TRUE(
        test::waitUntil([&] { return m_registry.checks.size() == 2 * std::size_t(ProbeLimiter::kMaxMdnsShare); }));
    // Stopped before the second batch is answered, so those answers start no third one. Answering
    // them still lets the suspended checks run to their end before the fixture is torn down.
    test::runTask(m_service->stopBrowsing());
    for (auto& check : m_registry.checks)
        check.answer.answer(std::nullopt);
    test::drainEvents();
}
