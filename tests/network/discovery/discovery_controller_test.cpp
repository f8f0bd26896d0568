/*
 * Drives the discovery controller with fakes that write the steps it takes into one journal, so a
 * test can compare a whole scan or restart as a list of strings. Settings, server state,
 * favourites and addresses live in the fixture, where a test changes them and the controller reads
 * them through functions. Gates hold a known-device check or a multicast restart half way, which
 * makes overlapping calls repeatable. Time is fake too: run() moves it on until its task ends,
 * while a task started by hand does not move it.
 */
#include "network/discovery/discovery_controller.h"

#include "core/util/async.h"
#include "core/util/error.h"
#include "core/util/network_log_notifier.h"
#include "fake_time_source.h"
#include "network/discovery/mdns_service.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace loomtide;

namespace {

// Every call lands in one shared journal, so tests can check the order across the fakes.
using Journal = QStringList;

// Holds a call until the test releases it.
struct Gate {
    bool closed = false;
    std::vector<OneShot<bool>> waiting;
    // Copies of a OneShot share one answer: the test answers the copy in waiting, and that wakes
    // the task waiting on the local one. An open gate returns at once and adds no entry.
    QCoro::Task<> pass()
    {
        if (!closed) co_return;
        OneShot<bool> gate;
        waiting.push_back(gate);
        bool ok = co_await gate.wait();
        Q_UNUSED(ok);
    }
    void open()
    {
        // The gate opens before the answers go out, so a woken task that comes back passes
        // straight through. The list is emptied first as well, so the loop walks a vector that no
        // such task can change.
        closed = false;
        for (auto& g : std::exchange(waiting, {}))
            g.answer(true);
    }
};

class FakeTargets : public DiscoveryTargets {
public:
    explicit FakeTargets(Journal& journal) : m_journal(journal) {}

    bool isScanningNow() const override { return scanningNow; }
    void setScanningNow(bool scanning) override
    {
        // The value is kept as well as recorded, so isScanningNow gives back what the controller
        // last set.
        scanningNow = scanning;
        m_journal << QStringLiteral("scanningNow=%1").arg(scanning);
    }
    bool isDiscoverable() const override { return discoverable; }
    QCoro::Task<> checkKnownDevices(bool force) override
    {
        // Written before the gate, so a held call already shows in the journal. The failure flag
        // is read after the gate, so a test can still choose the outcome while the call is held.
        m_journal << QStringLiteral("check force=%1").arg(force);
        co_await checkGate.pass();
        if (failCheck) throw Error(QStringLiteral("boom"));
    }
    void announce(bool burst, bool force) override
    {
        m_journal << QStringLiteral("announce burst=%1 force=%2").arg(burst).arg(force);
    }
    QCoro::Task<bool> restartMulticast() override
    {
        // The same order as in checkKnownDevices. The test of failed cycles relies on it: it
        // clears failRestart while the second cycle is held here.
        m_journal << QStringLiteral("restartMulticast");
        co_await multicastGate.pass();
        if (failRestart) throw Error(QStringLiteral("restart failed"));
        co_return multicastOn;
    }
    QCoro::Task<> probeFavoriteDevices(std::vector<FavoriteDevice> favourites) override
    {
        m_journal << QStringLiteral("favourites %1").arg(favourites.size());
        co_return;
    }
    QCoro::Task<bool> scanIpRange(QStringList favouriteIps, int port, QString text) override
    {
        m_journal << QStringLiteral("range %1 %2 %3").arg(favouriteIps.join(QLatin1Char(','))).arg(port).arg(text);
        co_return rangeSwept;
    }
    QCoro::Task<> legacyScan(QStringList favouriteIps, QString seed, int port, std::optional<int> parallelism) override
    {
        // The two-argument arg() fills %1 and %2 in one pass, then the numbers take %3 and %4. An
        // absent parallelism is written as a word to tell it from a chosen number.
        m_journal << QStringLiteral("sweep %1 %2 %3 %4")
                         .arg(seed, favouriteIps.join(QLatin1Char(',')))
                         .arg(port)
                         .arg(parallelism ? QString::number(*parallelism) : QStringLiteral("default"));
        co_return;
    }

    bool scanningNow = false;
    bool discoverable = true;
    bool failCheck = false;
    bool failRestart = false;
    // The results of restartMulticast and scanIpRange. When multicast is off a restart rechecks
    // the known devices, and when no range was swept a normal scan goes on to the subnet.
    bool multicastOn = true;
    bool rangeSwept = false;
    Gate checkGate;
    Gate multicastGate;

private:
    Journal& m_journal;
};

class FakeMdns : public MdnsService {
public:
    explicit FakeMdns(Journal& journal) : m_journal(journal) {}
    QCoro::Task<> advertise(int port) override
    {
        m_journal << QStringLiteral("mdns advertise %1").arg(port);
        co_return;
    }
    QCoro::Task<> stopAdvertising() override
    {
        m_journal << QStringLiteral("mdns stopAdvertising");
        co_return;
    }
    QCoro::Task<> browse() override
    {
        m_journal << QStringLiteral("mdns browse");
        co_return;
    }
    QCoro::Task<> stopBrowsing() override
    {
        m_journal << QStringLiteral("mdns stopBrowsing");
        co_return;
    }

private:
    Journal& m_journal;
};

class DiscoveryControllerTest : public ::testing::Test {
protected:
    DiscoveryControllerTest()
    {
        // The subnet sweep is the one scan left on; tests switch on what else they need. The
        // server's port 41999 differs from 41282 in the settings, so the journal shows which one a
        // step used: sweeps take 41282, mDNS advertising 41999.
        m_settings.mdnsScan = false;
        m_settings.multicastScan = false;
        m_settings.fullNetScan = true;
        m_settings.port = 41282;
        ServerState server;
        server.alias = QStringLiteral("Desk");
        server.port = 41999;
        m_server = server;
        FavoriteDevice f;
        f.ip = QStringLiteral("192.168.1.5");
        m_favourites = {f};
        m_addresses = {QStringLiteral("192.168.1.23")};
    }

    DiscoveryController& controller()
    {
        // Built on first use. The lambdas read the fixture when called, so later changes reach the
        // controller, but m_desktop is handed over directly and has to be set before the first
        // call.
        if (!m_controller)
            m_controller = std::make_unique<DiscoveryController>(DiscoveryControllerServices{
                m_targets, m_mdns, m_log, m_time, [this] { return m_server; }, [this] { return m_settings; },
                [this] { return m_favourites; }, [this] { return m_addresses; }, m_desktop});
        return *m_controller;
    }

    // Runs a task that may wait on the fake clock.
    void run(QCoro::Task<> task)
    {
        // The task is a parameter, not a capture: the lambda object is gone after this statement,
        // while parameters live on in the coroutine's frame.
        auto shared = SharedTask<bool>::start([](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        }(std::move(task)));
        // Pending events are handled before each 50 ms step, so a wait of 200 ms takes at least
        // four rounds. Do not run a task that is held at a closed gate: the loop ends when the
        // task does.
        while (!shared.isDone()) {
            test::drainEvents();
            m_time.advance(Millis(50));
        }
        // A finished task may have failed. Waiting on it throws its exception here, which is how
        // EXPECT_THROW around run() gets to see it.
        test::runTask([](SharedTask<bool> s) -> QCoro::Task<> {
            bool done = co_await s.wait();
            Q_UNUSED(done);
        }(shared));
    }

    QStringList logLines() const
    {
        QStringList out;
        for (const auto& e : m_log.state())
            out << e.log;
        return out;
    }

    // The order of these members matters: the fakes refer to the journal, the log is built on the
    // clock, and the controller comes last so that it is destroyed before the things it uses.
    Journal m_journal;
    FakeTargets m_targets{m_journal};
    FakeMdns m_mdns{m_journal};
    test::FakeTimeSource m_time;
    NetworkLogNotifier m_log{m_time};
    SettingsState m_settings;
    std::optional<ServerState> m_server;
    std::vector<FavoriteDevice> m_favourites;
    QStringList m_addresses;
    bool m_desktop = true;
    std::unique_ptr<DiscoveryController> m_controller;
};

} // namespace

TEST_F(DiscoveryControllerTest, SmartScanDoesNothingWhileTheServerIsStopped)
{
    m_server.reset();
    run(controller().smartScan());
    run(controller().quickScan());
    EXPECT_TRUE(m_journal.isEmpty()) << m_journal.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(m_targets.scanningNow);
}

TEST_F(DiscoveryControllerTest, FullPassInOrder)
{
    m_settings.mdnsScan = true;
    m_settings.multicastScan = true;
    // The first two addresses share one /24, and the first of them becomes its seed, so three
    // addresses give two sweeps.
    m_addresses = {QStringLiteral("192.168.1.23"), QStringLiteral("192.168.1.50"), QStringLiteral("10.0.0.4")};
    const Millis before = m_time.now();
    run(controller().smartScan());
    // The clock moves in the 50 ms steps of run(), so the scan may end somewhat after the settle
    // time; hence a lower bound and not an equality.
    EXPECT_GE(m_time.now() - before, DiscoveryController::kAnnounceSettle);
    EXPECT_EQ(m_journal, (QStringList{
                             QStringLiteral("scanningNow=1"),
                             QStringLiteral("check force=0"),
                             QStringLiteral("mdns browse"),
                             QStringLiteral("announce burst=1 force=0"),
                             QStringLiteral("favourites 1"),
                             // One sweep per /24, sharing 256 probes.
                             QStringLiteral("sweep 192.168.1.23 192.168.1.5 41282 85"),
                             QStringLiteral("sweep 10.0.0.4 192.168.1.5 41282 85"),
                             QStringLiteral("scanningNow=0"),
                         }));
}

TEST_F(DiscoveryControllerTest, SecondConcurrentSmartScanReturnsAtOnce)
{
    m_targets.checkGate.closed = true;
    auto first = SharedTask<bool>::start([](DiscoveryController& c) -> QCoro::Task<bool> {
        co_await c.smartScan();
        co_return true;
    }(controller()));
    EXPECT_TRUE(m_targets.scanningNow);
    // The first scan is held inside its known-device check. runTask does not move the fake clock,
    // so these calls must end without a timed wait, and the single check in the journal shows that
    // none of the three began its own.
    test::runTask(controller().smartScan(false, true));
    test::runTask(controller().quickScan());
    test::runTask(quickScanIfIdle(controller()));
    EXPECT_EQ(m_journal.filter(QStringLiteral("check")).size(), 1);
    m_targets.checkGate.open();
    ASSERT_TRUE(test::waitUntil([&] { return first.isDone(); }));
    EXPECT_FALSE(m_targets.scanningNow);
}

TEST_F(DiscoveryControllerTest, StartupProbesFavouritesAndSkipsTheSweep)
{
    m_settings.multicastScan = true;
    run(controller().smartScan(true));
    // Start-up mode forces the announcement and leaves out the known-device check. The sweep is
    // missing although fullNetScan is on.
    EXPECT_EQ(m_journal, (QStringList{QStringLiteral("scanningNow=1"), QStringLiteral("announce burst=1 force=1"),
                                      QStringLiteral("favourites 1"), QStringLiteral("scanningNow=0")}));

    // A configured range is still swept in start-up mode.
    m_journal.clear();
    m_settings.scanIpRange = QStringLiteral("192.168.1.10-20");
    run(controller().smartScan(true));
    // rangeSwept is still false, which makes a normal scan go on to the subnet; in start-up mode
    // that step stays out.
    EXPECT_EQ(m_journal.filter(QStringLiteral("range")),
              QStringList{QStringLiteral("range 192.168.1.5 41282 192.168.1.10-20")});
    EXPECT_TRUE(m_journal.filter(QStringLiteral("sweep")).isEmpty());
}

TEST_F(DiscoveryControllerTest, RangeDecidesWhetherTheSubnetIsSwept)
{
    m_settings.scanIpRange = QStringLiteral("192.168.1.10-20");
    // Every address of the range excluded: not swept, so the subnet sweep runs.
    m_targets.rangeSwept = false;
    run(controller().smartScan(false, true));
    EXPECT_EQ(m_journal.filter(QStringLiteral("check")), QStringList{QStringLiteral("check force=1")});
    EXPECT_EQ(m_journal.filter(QStringLiteral("sweep")).size(), 1);

    m_journal.clear();
    m_targets.rangeSwept = true;
    run(runForcedSmartScan(controller()));
    EXPECT_EQ(m_journal.filter(QStringLiteral("range")).size(), 1);
    EXPECT_TRUE(m_journal.filter(QStringLiteral("sweep")).isEmpty());

    m_journal.clear();
    // This switch covers the range as well: scanIpRange is still set, yet neither kind of sweep
    // runs.
    m_settings.fullNetScan = false;
    run(controller().smartScan());
    EXPECT_TRUE(m_journal.filter(QStringLiteral("range")).isEmpty());
    EXPECT_TRUE(m_journal.filter(QStringLiteral("sweep")).isEmpty());
}

TEST_F(DiscoveryControllerTest, SweepParallelismPerSeed)
{
    // The results fit 256 divided by the number of seeds, rounded down, with a divisor of at least
    // 3 and a result of at least 1: 256 / 3 gives 85, 256 / 4 gives 64, and 256 / 300 would give
    // 0.
    EXPECT_EQ(DiscoveryController::sweepParallelism(1), 85);
    EXPECT_EQ(DiscoveryController::sweepParallelism(3), 85);
    EXPECT_EQ(DiscoveryController::sweepParallelism(4), 64);
    EXPECT_EQ(DiscoveryController::sweepParallelism(300), 1);

    // Elsewhere the seeds are swept one after another at the default parallelism.
    m_desktop = false;
    m_addresses = {QStringLiteral("192.168.1.23"), QStringLiteral("10.0.0.4")};
    run(controller().smartScan());
    EXPECT_EQ(m_journal.filter(QStringLiteral("sweep")),
              (QStringList{QStringLiteral("sweep 192.168.1.23 192.168.1.5 41282 default"),
                           QStringLiteral("sweep 10.0.0.4 192.168.1.5 41282 default")}));
}

TEST_F(DiscoveryControllerTest, FailuresEndInTheDiagnosticsLog)
{
    m_targets.failCheck = true;
    // run() would pass an exception on, so its plain return shows that the controller caught the
    // error. The flag has to be cleared on this path too, or the device would seem to be scanning
    // for good.
    run(controller().smartScan());
    EXPECT_FALSE(m_targets.scanningNow);
    EXPECT_TRUE(m_journal.filter(QStringLiteral("favourites")).isEmpty());
    run(controller().quickScan());
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("[Scan] Smart scan failed: boom"),
                                       QStringLiteral("[Scan] Quick scan failed: boom")}));
}

TEST_F(DiscoveryControllerTest, QuickScanChecksAndAnnouncesOnce)
{
    run(controller().quickScan());
    EXPECT_EQ(m_journal, QStringList{QStringLiteral("check force=0")});
    m_journal.clear();
    m_settings.multicastScan = true;
    run(quickScanIfIdle(controller()));
    EXPECT_EQ(m_journal, (QStringList{QStringLiteral("check force=0"), QStringLiteral("announce burst=0 force=0")}));
}

TEST_F(DiscoveryControllerTest, RestartCycleSteps)
{
    m_settings.mdnsScan = true;
    run(controller().restartDiscovery());
    // Both mDNS roles stop before multicast restarts and come back after it. With multicast
    // working, no known-device check is made.
    EXPECT_EQ(m_journal, (QStringList{QStringLiteral("mdns stopAdvertising"), QStringLiteral("mdns stopBrowsing"),
                                      QStringLiteral("restartMulticast"), QStringLiteral("mdns advertise 41999"),
                                      QStringLiteral("mdns browse")}));
    EXPECT_FALSE(controller().restartInFlight());

    // Multicast off: the known devices are rechecked instead; no mDNS without a server.
    m_journal.clear();
    m_targets.multicastOn = false;
    // mdnsScan stays on, so the missing server alone keeps advertising and browsing from coming
    // back. The two stops run regardless.
    m_server.reset();
    run(controller().restartDiscovery());
    EXPECT_EQ(m_journal, (QStringList{QStringLiteral("mdns stopAdvertising"), QStringLiteral("mdns stopBrowsing"),
                                      QStringLiteral("restartMulticast"), QStringLiteral("check force=0")}));
}

TEST_F(DiscoveryControllerTest, RequestsDuringACycleRunExactlyOneMore)
{
    m_targets.multicastGate.closed = true;
    std::vector<SharedTask<bool>> callers;
    auto call = [this] {
        return SharedTask<bool>::start([](DiscoveryController& c) -> QCoro::Task<bool> {
            co_await c.restartDiscovery();
            co_return true;
        }(controller()));
    };
    // The first call starts a cycle that is held at the gate. The three after it are counted as
    // requests but start nothing yet.
    callers.push_back(call());
    ASSERT_EQ(m_journal.filter(QStringLiteral("restartMulticast")).size(), 1);
    for (int i = 0; i < 3; ++i)
        callers.push_back(call());
    EXPECT_TRUE(controller().restartInFlight());
    EXPECT_EQ(controller().restartRequests(), 4);

    // The first cycle ends; the second starts and holds again: nobody has been answered yet.
    m_targets.multicastGate.waiting.front().answer(true);
    // Removes the answered entry so that open() does not answer it a second time. The gate itself
    // is still closed, so the next cycle is held there as well; calling open() here would let both
    // run through.
    m_targets.multicastGate.waiting.erase(m_targets.multicastGate.waiting.begin());
    ASSERT_TRUE(test::waitUntil([&] { return m_journal.filter(QStringLiteral("restartMulticast")).size() == 2; }));
    test::drainEvents();
    // Even the first caller is still waiting: its cycle has ended, but newer requests had arrived,
    // and it is answered together with them after the second cycle.
    for (const auto& c : callers)
        EXPECT_FALSE(c.isDone());

    m_targets.multicastGate.open();
    ASSERT_TRUE(test::waitUntil([&] {
        return std::all_of(callers.begin(), callers.end(), [](const SharedTask<bool>& c) { return c.isDone(); });
    }));
    EXPECT_EQ(m_journal.filter(QStringLiteral("restartMulticast")).size(), 2);
    EXPECT_FALSE(controller().restartInFlight());
}

TEST_F(DiscoveryControllerTest, FailedCycleReachesItsCallersUnlessRequestsFollowed)
{
    m_targets.failRestart = true;
    EXPECT_THROW(run(controller().restartDiscovery()), Error);
    EXPECT_FALSE(controller().restartInFlight());

    // A request during the failing cycle: the failure is dropped and one more cycle runs.
    m_journal.clear();
    m_targets.multicastGate.closed = true;
    auto first = SharedTask<bool>::start([](DiscoveryController& c) -> QCoro::Task<bool> {
        co_await c.restartDiscovery();
        co_return true;
    }(controller()));
    // This request arrives while the first cycle is held, and that is what turns the coming
    // failure into another cycle.
    auto second = SharedTask<bool>::start([](DiscoveryController& c) -> QCoro::Task<bool> {
        co_await c.restartDiscovery();
        co_return true;
    }(controller()));
    m_targets.multicastGate.waiting.front().answer(true);
    m_targets.multicastGate.waiting.clear();
    ASSERT_TRUE(test::waitUntil([&] { return m_journal.filter(QStringLiteral("restartMulticast")).size() == 2; }));
    // The second cycle is held at the gate and has not read the flag yet, so it will succeed.
    m_targets.failRestart = false;
    m_targets.multicastGate.open();
    ASSERT_TRUE(test::waitUntil([&] { return first.isDone() && second.isDone(); }));
    // Had the first cycle's failure been kept for its caller, this wait would throw it; a true
    // result shows that the second cycle answered both.
    EXPECT_TRUE(test::runTask([](SharedTask<bool> s) -> QCoro::Task<bool> {
        bool ok = co_await s.wait();
        co_return ok;
    }(first)));
}
