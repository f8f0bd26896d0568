/*
 * Exercises the three ways of looking for peers (subnet sweep, range scan and favourite probes)
 * against an in-memory registry. The scans ask the registry which addresses are already known,
 * send probes through it and store the devices that answer. Whether scanning is allowed at all,
 * and which seeds are being swept, also lives in the registry, so the tests steer and observe
 * everything there. Probes can be held open to make concurrency visible.
 */
#include "network/discovery/scan_operations.h"

#include "core/util/async.h"
#include "core/util/shared_task.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace loomtide;

namespace {

const QString kScannedPeerFp = QStringLiteral("aabbccddeeff00112233445566778899aabbccdd");

// The registry side: probes answer from a table of live peers, optionally held until released.
class FakeScanRegistry : public ScanRegistry {
public:
    // Arguments of one probe as received, kept in call order so that tests can check port,
    // expected fingerprint and sequence.
    struct Probe {
        QString ip;
        int port;
        std::optional<QString> expected;
    };

    bool isDiscoverable() const override { return discoverable; }
    bool hasDeviceAt(const QString& ip) const override { return devices.count(ip) > 0; }
    QCoro::Task<std::optional<Device>> requestDevice(QString ip, int port, std::optional<QString> expected) override
    {
        probes.push_back({ip, port, expected});
        ++inFlight;
        // The peak is recorded on entry, so it catches a brief excess that a later look at
        // inFlight would miss.
        maxInFlight = std::max(maxInFlight, inFlight);
        if (hold) {
            OneShot<bool> gate;
            // The list keeps a copy of the gate while the coroutine waits on the local one, so
            // answering the copy must wake the original: both have to share their state.
            gates.push_back(gate);
            bool released = co_await gate.wait();
            Q_UNUSED(released);
        }
        --inFlight;
        // Decided after the wait, so a test may change the table of live peers while probes are
        // held.
        if (!live.count(ip)) co_return std::nullopt;
        Device device;
        device.ip = ip;
        device.port = port;
        // Adding the address gives each peer a distinct fingerprint.
        device.fingerprint = kScannedPeerFp + ip;
        device.alias = QStringLiteral("Peer");
        co_return device;
    }
    void upsertDevice(const Device& device) override
    {
        // A stored device makes hasDeviceAt true, so later scans on the same registry leave its
        // address out.
        devices[device.ip] = device;
        upserts << device.ip;
    }
    std::set<QString> runningIps() const override { return running; }
    void setRunningIps(std::set<QString> ips) override
    {
        running = std::move(ips);
        // Records each update in full, because the final set alone couldn't show that a seed had
        // been marked and then released.
        runningHistory.push_back(running);
    }
    std::map<QString, ScanRunner>& scanRunners() override { return runners; }

    void releaseAll()
    {
        // The list is emptied before any gate is answered. A resumed probe can lead to a new one
        // that appends its own gate, which would invalidate a loop running over the member itself.
        for (OneShot<bool>& gate : std::exchange(gates, {}))
            gate.answer(true);
    }
    QStringList probedIps() const
    {
        QStringList out;
        for (const Probe& p : probes)
            out << p.ip;
        return out;
    }

    bool discoverable = true;
    bool hold = false;
    std::set<QString> live;
    std::map<QString, Device> devices;
    QStringList upserts;
    std::vector<Probe> probes;
    std::vector<OneShot<bool>> gates;
    int inFlight = 0;
    int maxInFlight = 0;
    std::set<QString> running;
    std::vector<std::set<QString>> runningHistory;
    std::map<QString, ScanRunner> runners;
};

FavoriteDevice favourite(const QString& ip, int port, const QString& fingerprint)
{
    FavoriteDevice f;
    f.ip = ip;
    f.port = port;
    f.fingerprint = fingerprint;
    return f;
}

} // namespace

TEST(ScanOperationsTest, SweepProbesTheSubnetAtTheConfiguredPortExceptSeedFavouritesAndKnown)
{
    FakeScanRegistry registry;
    // The default Device is enough, since the known-device check looks at the map key.
    registry.devices[QStringLiteral("192.168.1.40")] = Device{};
    registry.live = {QStringLiteral("192.168.1.7"), QStringLiteral("192.168.1.99")};
    ScanOperations scans(registry);
    test::runTask(scans.legacyScan({QStringLiteral("192.168.1.5")}, QStringLiteral("192.168.1.23"), 53317));

    const QStringList probed = registry.probedIps();
    // Of the 254 host addresses, the seed .23, the favourite .5 and the known .40 are left out,
    // which leaves 251.
    EXPECT_EQ(probed.size(), 254 - 3);
    for (const char* excluded : {"192.168.1.23", "192.168.1.5", "192.168.1.40"})
        EXPECT_FALSE(probed.contains(QString::fromUtf8(excluded))) << excluded;
    for (const auto& probe : registry.probes) {
        EXPECT_EQ(probe.port, 53317);
        // A sweep doesn't know whom it will meet, so it passes no expected fingerprint.
        EXPECT_FALSE(probe.expected);
    }
    // Sorted because the order in which parallel probes finish isn't part of the contract.
    QStringList upserts = registry.upserts;
    upserts.sort();
    EXPECT_EQ(upserts, (QStringList{QStringLiteral("192.168.1.7"), QStringLiteral("192.168.1.99")}));
    // The seed is marked while its sweep runs and released at the end.
    ASSERT_EQ(registry.runningHistory.size(), 2u);
    EXPECT_EQ(registry.runningHistory[0], std::set<QString>{QStringLiteral("192.168.1.23")});
    EXPECT_TRUE(registry.runningHistory[1].empty());
    // The runner stays registered after the sweep; a finished sweep shows in the running set, not
    // here.
    EXPECT_TRUE(registry.runners.count(QStringLiteral("192.168.1.23")));
}

TEST(ScanOperationsTest, SweepRunsEightyFiveProbesAtATimeAndSkipsRunningSeeds)
{
    FakeScanRegistry registry;
    registry.hold = true;
    ScanOperations scans(registry);
    // The scan object is passed as a parameter, not captured. Parameters are kept in the coroutine
    // frame, while captures live in the lambda object, which is gone after this statement although
    // the coroutine is still suspended.
    auto sweep = SharedTask<bool>::start([](ScanOperations& s) -> QCoro::Task<bool> {
        co_await s.legacyScan({}, QStringLiteral("10.0.0.1"), 41282);
        co_return true;
    }(scans));
    ASSERT_TRUE(test::waitUntil([&] { return registry.inFlight == 85; }));
    // Gives an 86th probe the chance to start, so the next check proves a limit and not just a
    // moment in time.
    test::drainEvents();
    EXPECT_EQ(registry.inFlight, 85);

    // A second sweep of the same seed while the first runs does nothing.
    test::runTask(scans.legacyScan({}, QStringLiteral("10.0.0.1"), 41282));
    EXPECT_EQ(registry.probes.size(), 85u);

    // Each pass frees the held probes and lets their successors start. The 253 addresses need
    // several passes, since at most 85 are held at once.
    while (!sweep.isDone()) {
        registry.releaseAll();
        test::drainEvents();
    }
    EXPECT_EQ(registry.maxInFlight, 85);
    EXPECT_EQ(registry.probes.size(), 253u);
    EXPECT_TRUE(registry.running.empty());
}

TEST(ScanOperationsTest, SeedAloneIsProbedWhenTheWholeSubnetIsKnown)
{
    FakeScanRegistry registry;
    // Marks all hosts but the seed as known. The seed is normally left out too, so the candidate
    // list would be empty; the sweep then falls back to probing the seed itself.
    for (int i = 1; i <= 254; ++i)
        if (i != 9) registry.devices[QStringLiteral("10.0.0.%1").arg(i)] = Device{};
    ScanOperations scans(registry);
    test::runTask(scans.legacyScan({}, QStringLiteral("10.0.0.9"), 41282, 4));
    EXPECT_EQ(registry.probedIps(), QStringList{QStringLiteral("10.0.0.9")});
    EXPECT_TRUE(registry.running.empty());
}

TEST(ScanOperationsTest, NothingHappensWhileNotDiscoverable)
{
    FakeScanRegistry registry;
    registry.discoverable = false;
    ScanOperations scans(registry);
    test::runTask(scans.legacyScan({}, QStringLiteral("10.0.0.9"), 41282));
    EXPECT_FALSE(test::runTask(scans.scanIpRange({}, 41282, QStringLiteral("10.0.0.1-5"))));
    test::runTask(scans.probeFavoriteDevices({favourite(QStringLiteral("10.0.0.2"), 1, kScannedPeerFp)}));
    EXPECT_TRUE(registry.probes.empty());
    // The discoverable check comes before the seed is marked, so a refused scan leaves no trace in
    // the running set.
    EXPECT_TRUE(registry.runningHistory.empty());
}

TEST(ScanOperationsTest, RangeScan)
{
    FakeScanRegistry registry;
    registry.devices[QStringLiteral("192.168.1.12")] = Device{};
    registry.live = {QStringLiteral("192.168.1.11")};
    ScanOperations scans(registry);

    // Of .10 to .14, the known .12 and the favourite .13 are skipped. The result says whether
    // anything was swept, not whether a peer was found.
    EXPECT_TRUE(
        test::runTask(scans.scanIpRange({QStringLiteral("192.168.1.13")}, 41000, QStringLiteral("192.168.1.10-14"))));
    EXPECT_EQ(registry.probedIps(), (QStringList{QStringLiteral("192.168.1.10"), QStringLiteral("192.168.1.11"),
                                                 QStringLiteral("192.168.1.14")}));
    EXPECT_EQ(registry.upserts, QStringList{QStringLiteral("192.168.1.11")});
    EXPECT_EQ(registry.probes.front().port, 41000);

    // Devices are kept on purpose: the first scan stored .11, so in the next range .10 is a
    // favourite and .11 and .12 are known, leaving nothing to probe.
    registry.probes.clear();
    // Every address excluded, or a text that does not parse: nothing swept.
    EXPECT_FALSE(
        test::runTask(scans.scanIpRange({QStringLiteral("192.168.1.10")}, 41000, QStringLiteral("192.168.1.10-12"))));
    // This range parses, but its two addresses end in 255 and 0, which aren't usable hosts.
    EXPECT_FALSE(test::runTask(scans.scanIpRange({}, 41000, QStringLiteral("192.168.1.255-192.168.2.0"))));
    EXPECT_FALSE(test::runTask(scans.scanIpRange({}, 41000, QStringLiteral("300.1.1.1-5"))));
    EXPECT_TRUE(registry.probes.empty());
}

TEST(ScanOperationsTest, FavouritesProbeOnePerAddressWithTheirOwnPortAndFingerprint)
{
    FakeScanRegistry registry;
    registry.devices[QStringLiteral("10.0.0.3")] = Device{};
    registry.live = {QStringLiteral("10.0.0.2")};
    ScanOperations scans(registry);
    test::runTask(scans.probeFavoriteDevices({favourite(QStringLiteral("10.0.0.2"), 5000, QStringLiteral("aa")),
                                              favourite(QStringLiteral("10.0.0.2"), 6000, QStringLiteral("bb")),
                                              favourite(QStringLiteral("10.0.0.3"), 7000, QStringLiteral("cc")),
                                              favourite(QStringLiteral("10.0.0.4"), 8000, QStringLiteral("dd"))}));
    ASSERT_EQ(registry.probes.size(), 2u);
    EXPECT_EQ(registry.probes[0].ip, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(registry.probes[0].port, 5000);
    EXPECT_EQ(registry.probes[0].expected, QStringLiteral("aa"));
    EXPECT_EQ(registry.probes[1].ip, QStringLiteral("10.0.0.4"));
    EXPECT_EQ(registry.probes[1].expected, QStringLiteral("dd"));
    EXPECT_EQ(registry.upserts, QStringList{QStringLiteral("10.0.0.2")});
}

TEST(ScanOperationsTest, SweepStopsTakingResultsOnceDiscoveryStops)
{
    FakeScanRegistry registry;
    registry.hold = true;
    // With every host alive, the empty upsert list below can't be explained by probes that found
    // nobody.
    for (int i = 1; i <= 254; ++i)
        registry.live.insert(QStringLiteral("10.0.0.%1").arg(i));
    ScanOperations scans(registry);
    auto sweep = SharedTask<bool>::start([](ScanOperations& s) -> QCoro::Task<bool> {
        co_await s.legacyScan({}, QStringLiteral("10.0.0.1"), 41282, 2);
        co_return true;
    }(scans));
    ASSERT_TRUE(test::waitUntil([&] { return registry.inFlight == 2; }));
    // Switched off while two probes are held. Their answers arrive afterwards and must be
    // discarded, so the flag has to be checked again after each wait.
    registry.discoverable = false;
    while (!sweep.isDone()) {
        registry.releaseAll();
        test::drainEvents();
    }
    EXPECT_TRUE(registry.upserts.isEmpty());
    // The bound allows each of the two slots one further probe after the switch, but no continued
    // sweep.
    EXPECT_LE(registry.probes.size(), 4u);
    // Ending early must still release the seed, or later sweeps of it would be skipped as already
    // running.
    EXPECT_TRUE(registry.running.empty());
}
