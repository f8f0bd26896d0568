/*
 * Drives a NearbyDevicesNotifier through its public calls and checks which devices it lists,
 * probes, moves and removes, against a clock and a network that the tests control. A test advances
 * the fake clock or calls the notifier, the requests this starts land in FakeDiscovery, and the
 * test then reads the recorded calls, the device list and the log lines. FakeDiscovery answers
 * from a table or, on hold, parks each request behind a gate, which lets a test look at the state
 * in mid-flight. Parked requests must be released before settle() or pass(), because both wait
 * until no gate is left.
 */
#include "core/util/error.h"
#include "core/util/network_log_notifier.h"
#include "network/discovery/active_send_sessions.h"
#include "network/discovery/discovery_requests.h"
#include "network/discovery/multicast_datagram.h"
#include "network/discovery/multicast_service.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/pairing/favorites_notifier.h"

#include "fake_time_source.h"
#include "run_task.h"

#include <gtest/gtest.h>

namespace loomtide {
namespace {

using namespace std::chrono_literals;
using test::drainEvents;
using test::runTask;
using test::waitUntil;

// Answers from a table of addresses; with hold on, every request waits until release().
class FakeDiscovery final : public DiscoveryRequests {
public:
    // The time is taken when the request arrives, so a request that is held for a while still
    // shows when it was sent.
    struct Call {
        QString kind;
        QString ip;
        int port;
        std::optional<QString> expected;
        Millis at;
    };

    explicit FakeDiscovery(TimeSource& time) : m_time(time) {}

    // Neither override is a coroutine: each passes its arguments on to answer() and returns that
    // task. The order of the parameters differs between the two, but the recorded calls have one
    // order.
    QCoro::Task<std::optional<Device>> requestInfo(bool /*announce*/, QString ip, int port,
                                                   std::optional<QString> expected) override
    {
        return answer(QStringLiteral("info"), ip, port, expected);
    }
    QCoro::Task<std::optional<Device>> sendHello(std::optional<QString> expected, QString ip, int port) override
    {
        return answer(QStringLiteral("hello"), ip, port, expected);
    }

    // Empties the list before answering, so a request that arrives during the loop lands in a
    // fresh list and is left alone. It does not touch hold; while that is still true, later
    // requests wait behind new gates.
    void release()
    {
        for (const auto& gate : std::exchange(gates, {}))
            gate.answer(true);
    }
    int count(const QString& kind) const
    {
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.kind == kind; }));
    }
    // Seconds since start of every request of that kind.
    std::vector<qint64> times(const QString& kind, Millis start) const
    {
        std::vector<qint64> out;
        // The division drops the fraction: a request 30999 ms after start counts as 30.
        for (const Call& c : calls)
            if (c.kind == kind) out.push_back((c.at - start).count() / 1000);
        return out;
    }

    // Keyed by address alone; the port plays no part. An address without an entry acts as a silent
    // device, since its request ends with no value.
    std::map<QString, Device> answers;
    // Read once when a request begins. Clearing it does not free requests that already wait; that
    // takes release().
    bool hold = false;
    std::vector<Call> calls;
    std::vector<OneShot<bool>> gates;

private:
    // Parameters are taken by value so that the coroutine frame owns them across the wait. The
    // callers' own parameters are gone as soon as they return the task, so references would
    // dangle.
    QCoro::Task<std::optional<Device>> answer(QString kind, QString ip, int port, std::optional<QString> expected)
    {
        // Recorded before any wait, so count() includes requests that are still held.
        calls.push_back({kind, ip, port, expected, m_time.now()});
        if (hold) {
            OneShot<bool> gate;
            // The list gets a copy and the coroutine awaits its own gate, so this depends on
            // copies of a OneShot sharing one answer.
            gates.push_back(gate);
            bool released = co_await gate.wait();
            (void)released;
        }
        // The table is read after the wait, so an answer added or removed while the request is
        // held still takes effect.
        const auto it = answers.find(ip);
        if (it == answers.end()) co_return std::nullopt;
        // A copy: QCoro moves from an lvalue of another type given to co_return.
        std::optional<Device> found = it->second;
        co_return found;
    }

    TimeSource& m_time;
};

class FakeSendSessions final : public ActiveSendSessions {
public:
    // Holds fingerprints, not addresses: the prune test marks a device busy by inserting fp1.
    std::set<QString> targets;
    std::set<QString> activeTargets() const override { return targets; }
};

Device device(int n, int port = 53317)
{
    Device d;
    d.ip = QStringLiteral("192.168.77.%1").arg(n);
    d.port = port;
    d.fingerprint = QStringLiteral("fp%1").arg(n);
    d.alias = QStringLiteral("Dev %1").arg(n);
    d.deviceType = DeviceType::linux;
    return d;
}

// Member order matters: the notifier under test comes last because its services refer to the
// members above it. It is therefore built after them and destroyed before them.
struct Registry : ::testing::Test {
    test::FakeTimeSource time;
    const Millis start = time.now();
    NetworkLogNotifier log{time};
    FakeDiscovery discovery{time};
    bool failPersist = false;
    // Starts with no favorites. The throw happens inside a coroutine, so the error travels in the
    // returned task and surfaces where that task is awaited. The flag is read on each write, so a
    // test can switch failures on and off midway.
    FavoritesNotifier favorites{{}, [this](std::vector<FavoriteDevice>) -> QCoro::Task<> {
                                    if (failPersist) throw Error(QStringLiteral("disk full"));
                                    co_return;
                                }};
    FakeSendSessions sendSessions;
    // By default a server runs without a session; an empty optional stands for a stopped server.
    // The notifier gets the value through a lambda that copies it on each call, so a change here
    // shows at the next query.
    std::optional<ServerState> server = ServerState{};
    NearbyDevicesNotifier nearby{
        NearbyDevicesServices{time, log, discovery, favorites, sendSessions, [this] { return server; }}};

    QStringList logLines() const
    {
        QStringList lines;
        for (const auto& entry : log.state())
            lines << entry.log;
        return lines;
    }
    // A held request keeps this false even when no pass is running, as with a hello from
    // verifyEndpoint().
    bool idle() const { return !nearby.heartbeatRunning() && !nearby.quickCheckRunning() && discovery.gates.empty(); }
    void settle()
    {
        // A failed assertion leaves only this function, not the test that called it; the test
        // carries on with its own checks.
        ASSERT_TRUE(waitUntil([this] { return idle(); }));
        drainEvents();
    }
    // Moves the clock one second at a time so that every heartbeat tick runs at its own time.
    void pass(Millis total)
    {
        for (Millis step{0}; step < total; step += 1s) {
            // The last step is cut to what remains: 2500 ms runs as 1 s, 1 s and 500 ms. A total
            // of zero or less moves nothing.
            time.advance(std::min<Millis>(1s, total - step));
            settle();
        }
    }
    // Takes a time counted from start, not a duration: passUntil(30s) after passUntil(29s) moves
    // the clock by one second.
    void passUntil(Millis sinceStart) { pass(sinceStart - (time.now() - start)); }
    // Looks up the address only, so a different device listed under the same address would also
    // count.
    bool listed(int n) const { return nearby.state().devices.contains(device(n).ip); }
};

TEST_F(Registry, UpsertDiscoversMovesAndUpdates)
{
    int changes = 0;
    QObject::connect(&nearby, &StateNotifierBase::changed, [&] { ++changes; });

    nearby.upsertDevice(device(1));
    nearby.upsertDevice(device(2));
    EXPECT_EQ(changes, 2);

    // An equal device changes nothing and logs nothing, yet counts as a contact.
    time.advance(7s);
    nearby.upsertDevice(device(1));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(nearby.presenceOf(QStringLiteral("fp1"))->lastSuccess, time.now());

    // The fingerprint identifies the device, so the new address replaces the old entry instead of
    // adding a second one.
    Device moved = device(1);
    moved.ip = QStringLiteral("192.168.77.9");
    nearby.upsertDevice(moved);
    Device renamed = device(2);
    renamed.alias = QStringLiteral("Kitchen");
    nearby.upsertDevice(renamed);

    EXPECT_EQ(nearby.state().devices.keys(), (std::vector<QString>{"192.168.77.2", "192.168.77.9"}));
    EXPECT_EQ(logLines(), (QStringList{"[TCP] Discovered Dev 1, 192.168.77.1", "[TCP] Discovered Dev 2, 192.168.77.2",
                                       "[TCP] Updated Dev 1, 192.168.77.1 => 192.168.77.9",
                                       "[TCP] Updated Kitchen, 192.168.77.2"}));
}

// Every discovery path ends here: an address in any other form than the canonical one is neither
// asked nor listed.
TEST_F(Registry, AddressesNotInCanonicalFormAreRefused)
{
    for (const char* ip : {"192.168.077.1", "010.8.8.8", "192.168.77", "0xc0.0xa8.0x4d.0x01", " 192.168.77.1"}) {
        const QString text = QString::fromLatin1(ip);
        // The fake would answer for this very text, so a false result below must come from the
        // refusal and not from silence.
        discovery.answers[text] = device(1);
        EXPECT_FALSE(runTask(nearby.verifyEndpoint(text, 53317, std::nullopt))) << ip;
        EXPECT_FALSE(runTask(nearby.requestDevice(text, 53317, std::nullopt))) << ip;
        runTask(nearby.addAnnouncedPeer(text, 53317, std::nullopt));
    }
    EXPECT_TRUE(discovery.calls.empty());
    EXPECT_TRUE(nearby.state().devices.empty());
    // Five spellings tried through three entry points give 15 refusals, each with its own log
    // line.
    EXPECT_EQ(logLines().filter(QStringLiteral("not a plain IPv4 address")).size(), 15);
}

TEST_F(Registry, RemoveByIpChecksTheExpectedFingerprint)
{
    nearby.upsertDevice(device(1));
    EXPECT_FALSE(nearby.removeDeviceByIp(device(1).ip, QStringLiteral("someone-else")));
    EXPECT_TRUE(listed(1));
    EXPECT_EQ(logLines().last(), "[UDP] Ignored exit announcement from 192.168.77.1 with mismatched fingerprint");

    // The fingerprint is compared without regard to case: FP1 matches the listed fp1. Removal also
    // drops the presence record.
    EXPECT_TRUE(nearby.removeDeviceByIp(device(1).ip, QStringLiteral("FP1")));
    EXPECT_FALSE(listed(1));
    EXPECT_FALSE(nearby.presenceOf(QStringLiteral("fp1")));
    EXPECT_FALSE(nearby.removeDeviceByIp(device(1).ip));
}

TEST_F(Registry, OneFailedHeartbeatRemoves)
{
    nearby.upsertDevice(device(1));
    // Ticks come every 15 s. The one at 15 s sends nothing, because a device that was never
    // announced is due only 30 s after its last contact.
    passUntil(29s);
    EXPECT_EQ(discovery.count("info"), 0);

    passUntil(30s);
    EXPECT_EQ(discovery.times("info", start), (std::vector<qint64>{30}));
    // The probe carries the listed fingerprint as the expected one. The table is empty, so it
    // fails, and without an announcement one failure is enough to remove the device.
    EXPECT_EQ(discovery.calls[0].expected, QStringLiteral("fp1"));
    EXPECT_FALSE(listed(1));
    EXPECT_EQ(logLines().last(), "[TCP] Removed Dev 1, 192.168.77.1 after 1 failed heartbeat checks");
}

TEST_F(Registry, RecentlyAnnouncedDeviceNeedsTwoFailures)
{
    nearby.upsertDevice(device(1));
    nearby.markSeen(QStringLiteral("fp1"), PresenceSource::udp);

    passUntil(180s);
    EXPECT_EQ(discovery.times("info", start), (std::vector<qint64>{180}));
    EXPECT_TRUE(listed(1));
    // No probe follows at 210 s, so the interval runs from the last attempt, even a failed one.
    EXPECT_EQ(nearby.presenceOf(QStringLiteral("fp1"))->failedChecks, 1);
    EXPECT_TRUE(logLines().filter("Removed").isEmpty());

    passUntil(290s);
    // At 360 s this announcement is 70 s old, so the 180 s interval still applies. With only the
    // one from 0 s, the device would count as unannounced at the 315 s tick and be probed then.
    // The failure count survives the announcement, which is why the next failure is the second.
    nearby.markSeen(QStringLiteral("fp1"), PresenceSource::mdns);
    passUntil(360s);
    EXPECT_EQ(discovery.times("info", start), (std::vector<qint64>{180, 360}));
    EXPECT_FALSE(listed(1));
    EXPECT_EQ(logLines().last(), "[TCP] Removed Dev 1, 192.168.77.1 after 2 failed heartbeat checks");
}

TEST_F(Registry, HeartbeatCadence)
{
    struct Case {
        bool announced;
        std::vector<qint64> probes;
    };
    const Case cases[] = {
        {false, {30, 60, 90, 120, 150, 180, 210, 240, 270, 300}},
        // Probed every 180 s while the announcement is at most 300 s old, then every 30 s.
        {true, {180, 315}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.announced);
        discovery.calls.clear();
        // With an empty list the aligning pass below sends no probes. The second case begins at
        // 316 s; 316 % 15 is 1, so that pass takes 14 s and the case starts at 330 s.
        nearby.clearDevices();
        // Start on a heartbeat tick so the probe times are whole multiples of it.
        pass((15s - (time.now() - start) % 15s) % 15s);
        const Millis from = time.now();
        discovery.answers[device(1).ip] = device(1);
        nearby.upsertDevice(device(1));
        if (c.announced) nearby.markSeen(QStringLiteral("fp1"), PresenceSource::udp);
        // Ends just after the tick at 315 s, where the announcement is over 300 s old for the
        // first time. The last contact was then 135 s ago, so the probe is due at once under the
        // 30 s interval.
        pass(316s);
        EXPECT_EQ(discovery.times("info", from), c.probes);
        EXPECT_TRUE(listed(1));
    }
}

TEST_F(Registry, HeartbeatProbesAtMostEightAPass)
{
    for (int n = 1; n <= 10; ++n) {
        nearby.upsertDevice(device(n));
        discovery.answers[device(n).ip] = device(n);
    }
    discovery.hold = true;
    // One jump instead of pass(), whose settle() could not finish while the probes are held.
    time.advance(30s);
    ASSERT_TRUE(waitUntil([this] { return discovery.gates.size() == 8; }));
    drainEvents();
    EXPECT_EQ(discovery.count("info"), 8);
    // Cleared before the release so that any request begun afterwards is answered at once and
    // settle() can finish.
    discovery.hold = false;
    discovery.release();
    settle();

    // The other two are due at the next tick.
    time.advance(15s);
    settle();
    // Eight plus the two left over. The first eight were reached at 30 s, only 15 s before this
    // tick, so they are not due again.
    EXPECT_EQ(discovery.count("info"), 10);
    EXPECT_EQ(nearby.state().devices.size(), 10);
}

TEST_F(Registry, PruneKeepsExactlySixHundredSecondsAndBusyDevices)
{
    // Without a running server no heartbeat probes, so only the prune of the quick check acts.
    server.reset();
    struct Case {
        Millis age;
        bool busy;
        bool kept;
    };
    const Case cases[] = {
        {600s, false, true},
        {600s + 1ms, false, false},
        {3600s, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age.count());
        nearby.clearDevices();
        discovery.calls.clear();
        log.clear();
        sendSessions.targets.clear();
        nearby.upsertDevice(device(1));
        // Drops the discovery line, so the empty log checked below shows that pruning writes
        // nothing.
        log.clear();
        time.advance(c.age);
        if (c.busy) sendSessions.targets.insert(QStringLiteral("fp1"));
        // The table is empty here, so an unheld probe would fail and remove the device. Holding it
        // shows the list after the prune but before the probe has a result.
        discovery.hold = true;
        auto check = nearby.checkKnownDevices(true);
        EXPECT_EQ(listed(1), c.kept);
        // A stale or busy device is not probed.
        EXPECT_EQ(discovery.count("info"), c.kept && !c.busy ? 1 : 0);
        EXPECT_TRUE(logLines().isEmpty());
        discovery.hold = false;
        discovery.release();
        discovery.answers[device(1).ip] = device(1);
        runTask(std::move(check));
        discovery.answers.clear();
    }
}

TEST_F(Registry, BusyDeviceIsNeverProbedOrPruned)
{
    nearby.upsertDevice(device(1));
    ServerState running;
    running.session = ReceiveSessionState{};
    running.session->status = SessionStatus::sending;
    running.session->sender = device(1);
    server = running;
    EXPECT_EQ(nearby.busyFingerprints(), std::set<QString>{QStringLiteral("fp1")});

    // Well past the 600 s limit for stale devices, with the server running, so only the session
    // keeps the device listed and unprobed.
    pass(700s);
    EXPECT_EQ(discovery.count("info"), 0);
    EXPECT_TRUE(listed(1));

    // The optional holds a copy of the local variable, so the status has to change here. The tick
    // at 705 s then finds the device no longer busy and it goes.
    server->session->status = SessionStatus::finished;
    pass(15s);
    EXPECT_FALSE(listed(1));
}

TEST_F(Registry, ConcurrentVerificationsShareOneHello)
{
    const Device peer = device(1);
    discovery.answers[peer.ip] = peer;
    discovery.hold = true;
    auto first = nearby.verifyEndpoint(peer.ip, peer.port, QStringLiteral("fp1"));
    // Tasks start running when called, so the first hello is already in flight and this call joins
    // it.
    auto second = nearby.verifyEndpoint(peer.ip, peer.port, QStringLiteral("fp1"));
    EXPECT_EQ(discovery.count("hello"), 1);
    discovery.hold = false;
    discovery.release();
    EXPECT_EQ(runTask(std::move(first)), peer);
    EXPECT_EQ(runTask(std::move(second)), peer);
    EXPECT_TRUE(listed(1));

    // Within 5 s the registry answers; a different expected fingerprint gets nothing.
    time.advance(4999ms);
    EXPECT_EQ(runTask(nearby.verifyEndpoint(peer.ip, peer.port, QStringLiteral("FP1"))), peer);
    EXPECT_EQ(runTask(nearby.verifyEndpoint(peer.ip, peer.port, QStringLiteral("fp9"))), std::nullopt);
    EXPECT_EQ(discovery.count("hello"), 1);
    EXPECT_EQ(logLines().last(),
              "[TCP] Ignored cached device fingerprint mismatch from 192.168.77.1: expected fp9, got fp1");

    // The clock now stands at exactly 5000 ms after the contact, which is already outside the
    // window, so a second hello goes out.
    time.advance(1ms);
    EXPECT_EQ(runTask(nearby.verifyEndpoint(peer.ip, peer.port, std::nullopt)), peer);
    EXPECT_EQ(discovery.count("hello"), 2);
}

// A host on the link forging announcements from ever new source addresses.
TEST_F(Registry, AnnouncementsFromManyForgedSourcesOpenBoundedChecks)
{
    discovery.hold = true;
    MulticastService service{MulticastServiceDeps{time, log, nearby, [] { return SettingsState{}; },
                                                  [] { return std::optional<int>(41282); },
                                                  [] { return QStringLiteral("own"); }}};
    auto flood = [&](int from) {
        for (int i = from; i < from + 1000; ++i) {
            const QString source = QStringLiteral("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255);
            startDetached(service.handleDatagram(buildAnnouncement(QStringLiteral("fp%1").arg(i), 41282), source),
                          QStringLiteral("datagram"));
        }
        // Runs only after all thousand datagrams were handed in, so they act as one burst.
        drainEvents();
    };
    const int pool = MulticastService::kMaxRunningChecks;
    const int budget = MulticastService::kChecksPerWindow;
    const QString dropped = QStringLiteral("[UDP] Too many announcements; ignoring some");

    flood(0);
    EXPECT_EQ(discovery.count("hello"), pool);
    // A single line for the whole burst, however many announcements were dropped.
    EXPECT_EQ(logLines().count(dropped), 1);
    // Answers free the pool, but the window's budget ends the checks.
    for (int round = 1; round < 8; ++round) {
        // Frees the running checks, while the clock stands still, so all eight bursts fall into
        // the same window and share its budget.
        discovery.release();
        drainEvents();
        flood(round * 1000);
    }
    EXPECT_EQ(discovery.count("hello"), budget);
    EXPECT_EQ(logLines().count(dropped), budget / pool); // once per burst that met the bound
    EXPECT_EQ(logLines().filter("[UDP] Announcement from").size(), budget);

    // A later window grants checks again; the endpoints of the earlier ones are forgotten.
    discovery.release();
    drainEvents();
    time.advance(MulticastService::kCheckWindow);
    flood(10000);
    EXPECT_EQ(discovery.count("hello"), budget + pool);
    // Only the checks now in flight are remembered, so the count does not grow with the number of
    // sources seen.
    EXPECT_EQ(nearby.endpointCheckCount(), static_cast<std::size_t>(pool));
    discovery.release();
    settle();
}

TEST_F(Registry, VerificationMovesThePairedDevice)
{
    FavoriteDevice paired;
    paired.id = QStringLiteral("id1");
    paired.fingerprint = QStringLiteral("fp1");
    paired.ip = QStringLiteral("192.168.77.50");
    paired.port = 1;
    paired.alias = QStringLiteral("Old");
    runTask(favorites.dispatch(UpsertFavoriteAction{paired}));
    discovery.answers[device(1).ip] = device(1);

    // No fingerprint is expected here, so the favorite is found by the one the peer reports.
    // Address, port and alias are all replaced in the existing entry.
    EXPECT_EQ(runTask(nearby.verifyEndpoint(device(1).ip, device(1).port, std::nullopt)), device(1));
    ASSERT_EQ(favorites.state().size(), 1u);
    EXPECT_EQ(favorites.state()[0].ip, device(1).ip);
    EXPECT_EQ(favorites.state()[0].port, device(1).port);
    EXPECT_EQ(favorites.state()[0].alias, "Dev 1");
}

TEST_F(Registry, AFailedVerificationReachesEveryWaiterAndFreesTheEndpoint)
{
    FavoriteDevice paired;
    paired.id = QStringLiteral("id1");
    paired.fingerprint = QStringLiteral("fp1");
    paired.ip = QStringLiteral("192.168.77.50");
    runTask(favorites.dispatch(UpsertFavoriteAction{paired}));
    // Set only after the favorite was stored, as that write would fail too. The hello itself
    // succeeds; the error comes from saving the favorite's new address.
    failPersist = true;
    discovery.answers[device(1).ip] = device(1);
    discovery.hold = true;
    auto first = nearby.verifyEndpoint(device(1).ip, device(1).port, std::nullopt);
    auto second = nearby.verifyEndpoint(device(1).ip, device(1).port, std::nullopt);
    discovery.hold = false;
    discovery.release();
    EXPECT_THROW(runTask(std::move(first)), Error);
    EXPECT_THROW(runTask(std::move(second)), Error);
    EXPECT_EQ(discovery.count("hello"), 1);

    // The endpoint is free again; the registry already lists the device, so within 5 s it answers.
    failPersist = false;
    EXPECT_EQ(runTask(nearby.verifyEndpoint(device(1).ip, device(1).port, std::nullopt)), device(1));
    time.advance(5s);
    EXPECT_EQ(runTask(nearby.verifyEndpoint(device(1).ip, device(1).port, std::nullopt)), device(1));
    // One hello from the failed round and one after 5 s; the call between them was answered from
    // the registry.
    EXPECT_EQ(discovery.count("hello"), 2);
    EXPECT_EQ(favorites.state()[0].ip, device(1).ip);
}

TEST_F(Registry, QuickCheckRunsAtMostEveryTwentySecondsUnlessForced)
{
    // Without a server no heartbeat probes, so each info request counted here comes from a quick
    // check.
    server.reset();
    nearby.upsertDevice(device(1));
    nearby.upsertDevice(device(2));
    discovery.answers[device(1).ip] = device(1);

    runTask(nearby.checkKnownDevices());
    EXPECT_EQ(discovery.count("info"), 2);
    // The silent one is gone without a failure count or a log line.
    EXPECT_TRUE(listed(1));
    EXPECT_FALSE(listed(2));
    EXPECT_EQ(logLines().size(), 2);

    time.advance(19s);
    runTask(nearby.checkKnownDevices());
    EXPECT_EQ(discovery.count("info"), 2);
    runTask(nearby.checkKnownDevices(true));
    // Force overrides the 20 s limit. Only one request is added because the silent device 2 is no
    // longer listed.
    EXPECT_EQ(discovery.count("info"), 3);
    time.advance(20s);
    runTask(nearby.checkKnownDevices());
    EXPECT_EQ(discovery.count("info"), 4);
}

TEST_F(Registry, QuickCheckOfHundredsProbesEachOnceAndRemovesOnlyTheSilent)
{
    // More devices than begin at once: most checks wait for their turn, and waiting is no failure.
    const int count = 200;
    for (int n = 1; n <= count; ++n) {
        nearby.upsertDevice(device(n));
        if (n % 10 != 0) discovery.answers[device(n).ip] = device(n);
    }
    auto check = nearby.checkKnownDevices(true);
    ASSERT_TRUE(waitUntil([this] { return !nearby.quickCheckRunning(); }, 10'000));
    runTask(std::move(check));

    EXPECT_EQ(discovery.count("info"), count);
    // The total alone could hide one device probed twice and another skipped; 200 distinct
    // addresses in 200 calls rule that out.
    std::set<QString> probed;
    for (const auto& call : discovery.calls)
        probed.insert(call.ip);
    EXPECT_EQ(probed.size(), std::size_t{count});
    // Every tenth device was silent, so 20 are removed and 180 stay.
    for (int n = 1; n <= count; ++n)
        EXPECT_EQ(listed(n), n % 10 != 0) << n;
}

TEST_F(Registry, ConcurrentQuickChecksProbeOnce)
{
    nearby.upsertDevice(device(1));
    discovery.answers[device(1).ip] = device(1);
    discovery.hold = true;
    auto first = nearby.checkKnownDevices(true);
    // Even a forced check does not start a second pass while one is running; it joins the first.
    auto second = nearby.checkKnownDevices(true);
    EXPECT_EQ(discovery.count("info"), 1);
    discovery.hold = false;
    discovery.release();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(discovery.count("info"), 1);
}

TEST_F(Registry, LostServiceMatchedByAddressIsProbedNowWhenIdle)
{
    nearby.upsertDevice(device(1));
    nearby.markSeen(QStringLiteral("fp1"), PresenceSource::mdns);
    // Neither the name nor the address matches a listed device, so nothing is queued.
    nearby.onMdnsServiceLost(QStringLiteral("unknown"), QStringLiteral("192.168.77.2"), 53317);
    EXPECT_TRUE(nearby.pendingChecks().empty());

    discovery.answers[device(1).ip] = device(1);
    // The name matches nothing, so the address decides. The loss clears the mDNS sighting and
    // starts a probe at once, without the clock moving.
    nearby.onMdnsServiceLost(QStringLiteral("unknown"), device(1).ip, device(1).port);
    EXPECT_FALSE(nearby.presenceOf(QStringLiteral("fp1"))->lastSeenMdns);
    settle();
    EXPECT_EQ(discovery.times("info", start), (std::vector<qint64>{0}));
    EXPECT_TRUE(nearby.pendingChecks().empty());
}

TEST_F(Registry, LostServiceDuringAPassIsProbedTwoSecondsLater)
{
    nearby.upsertDevice(device(2));
    time.advance(10s);
    nearby.upsertDevice(device(1));
    discovery.answers[device(1).ip] = device(1);
    discovery.answers[device(2).ip] = device(2);

    // Device 2 is due at 30 s and its probe hangs; device 1 is not due.
    discovery.hold = true;
    time.advance(20s);
    ASSERT_TRUE(waitUntil([this] { return discovery.gates.size() == 1; }));
    // A pass is running, so the fingerprint is parked in pendingChecks() instead of being probed
    // now.
    nearby.onMdnsServiceLost(QString(), device(1).ip, device(1).port);
    EXPECT_EQ(nearby.pendingChecks(), std::set<QString>{QStringLiteral("fp1")});
    discovery.hold = false;
    discovery.release();
    settle();
    EXPECT_EQ(discovery.count("info"), 1);

    // The loss and the end of the pass both fall at 30 s, so the parked check is due at 32 s:
    // nothing at 31.999 s, one request a millisecond later.
    time.advance(1999ms);
    settle();
    EXPECT_EQ(discovery.count("info"), 1);
    time.advance(1ms);
    settle();
    ASSERT_EQ(discovery.count("info"), 2);
    EXPECT_EQ(discovery.calls[1].ip, device(1).ip);
    EXPECT_EQ((discovery.calls[1].at - start).count(), 32000);
    EXPECT_TRUE(nearby.pendingChecks().empty());
}

TEST_F(Registry, AnnouncedPeerIsRequestedOnlyWhenUnknown)
{
    discovery.answers[device(1).ip] = device(1);
    runTask(nearby.addAnnouncedPeer(device(1).ip, device(1).port, QStringLiteral("fp1")));
    EXPECT_TRUE(listed(1));
    runTask(nearby.addAnnouncedPeer(device(1).ip, device(1).port, std::nullopt));
    runTask(nearby.addAnnouncedPeer(device(1).ip, device(1).port, QStringLiteral("FP1")));
    EXPECT_EQ(discovery.count("info"), 1);
    // Same address and fingerprint but another port, so the peer no longer counts as known and is
    // asked again.
    runTask(nearby.addAnnouncedPeer(device(1).ip, 4000, QStringLiteral("fp1")));
    EXPECT_EQ(discovery.count("info"), 2);
}

TEST_F(Registry, RefreshDeviceUpdatesOrRemoves)
{
    nearby.upsertDevice(device(1));
    Device renamed = device(1);
    renamed.alias = QStringLiteral("Renamed");
    discovery.answers[device(1).ip] = renamed;
    EXPECT_TRUE(runTask(nearby.refreshDevice(device(1))));
    EXPECT_EQ(nearby.state().devices.find(device(1).ip)->alias, "Renamed");

    discovery.answers.clear();
    // A direct refresh gives no second chance: one silent answer removes the device.
    EXPECT_FALSE(runTask(nearby.refreshDevice(device(1))));
    EXPECT_FALSE(listed(1));
}

TEST_F(Registry, ClearDevicesForgetsEverything)
{
    nearby.upsertDevice(device(1));
    // Presence is kept for fingerprints that have no listed device, so clearing must drop those
    // records as well.
    nearby.markSeen(QStringLiteral("fp7"), PresenceSource::udp);
    nearby.setScanningNow(true);
    nearby.clearDevices();
    EXPECT_TRUE(nearby.state().devices.empty());
    // The scanning flag is the one thing that outlives the clearing.
    EXPECT_TRUE(nearby.state().scanningNow);
    EXPECT_FALSE(nearby.presenceOf(QStringLiteral("fp1")));
    EXPECT_FALSE(nearby.presenceOf(QStringLiteral("fp7")));
    EXPECT_TRUE(nearby.deviceByFingerprint(QStringLiteral("fp1")) == std::nullopt);
}

TEST_F(Registry, NoHeartbeatWhileScanningOrServerStopped)
{
    nearby.upsertDevice(device(1));
    nearby.setScanningNow(true);
    // Covers the tick at 30 s, when the device would normally be due.
    pass(45s);
    // The server stops before the scan flag is lifted, so at no moment is a heartbeat allowed to
    // run.
    server.reset();
    nearby.setScanningNow(false);
    pass(45s);
    EXPECT_EQ(discovery.count("info"), 0);
    EXPECT_TRUE(listed(1));
}

TEST_F(Registry, DisposeStopsTheHeartbeat)
{
    nearby.upsertDevice(device(1));
    nearby.dispose();
    EXPECT_EQ(time.pendingTimers(), 0);
    // pass() still asks the notifier whether checks are running, so those queries must keep
    // working after dispose().
    pass(60s);
    EXPECT_EQ(discovery.count("info"), 0);
}

} // namespace
} // namespace loomtide
