/*
 * Drives NetworkNotifier through fakes for its address sources, its connectivity signal and its
 * clock, then once against real kernel events in a scratch network namespace. A refresh reads the
 * Wi-Fi address and the interface list, and yields two lists: the local addresses in the public
 * state, and the narrower set used for legacy scans. The first refresh also starts the
 * connectivity watcher, whose signals lead to a debounced recomputation. Each recomputation writes
 * one "Network state:" log line, and the tests count those lines to see how often it ran.
 */
#include "network/discovery/connectivity_watcher.h"
#include "network/discovery/network_notifier.h"
#include "network/discovery/wifi_info.h"

#include "fake_time_source.h"
#include "log_capture.h"
#include "run_task.h"
#include "scratch_namespace.h"

#include <gtest/gtest.h>

namespace loomtide {
namespace {

using test::FakeTimeSource;
using test::LogCapture;
using test::runTask;

// Stands in for the platform bridge. Only the interface query matters here; the other calls give
// neutral answers.
class FakeShellBridge final : public ShellBridge {
public:
    // Left unset, the query throws, which is how a test forces the fallback to the system list. An
    // empty vector is different: the query worked and found no interfaces.
    std::optional<std::vector<NetworkInterfaceAddress>> answer;
    QCoro::Task<bool> copyImage(const QString&) override { co_return false; }
    QCoro::Task<std::vector<NetworkInterfaceAddress>> getNetworkInterfaceAddresses() override
    {
        if (!answer) throw ShellBridgeError(QStringLiteral("not available"));
        co_return *answer;
    }
    QCoro::Task<std::optional<QString>> getAppGroupDirectory() override { co_return std::nullopt; }
    QCoro::Task<bool> centerWindow() override { co_return false; }
    QCoro::Task<std::optional<bool>> isAppWindowOnTop() override { co_return std::nullopt; }
};

class FakeWifi final : public WifiInfo {
public:
    std::optional<QString> address;
    // Makes the lookup throw, as opposed to an unset address, which means there is no Wi-Fi
    // address.
    bool fail = false;
    QCoro::Task<std::optional<QString>> wifiIp() override
    {
        if (fail) throw Error(QStringLiteral("no wifi service"));
        co_return address;
    }
};

class FakeConnectivity final : public ConnectivityWatcher {
public:
    // Counts subscriptions, so a test can show that repeated refreshes don't start the watcher
    // again.
    int starts = 0;
    bool start() override { return ++starts > 0; }
    void fire() { emit changed(); }
};

// The defaults describe an address that is both usable and scannable; a test overrides just the
// property it is about.
NetworkInterfaceAddress entry(const QString& address, std::optional<int> prefix = 24, bool up = true,
                              bool preferred = true)
{
    return NetworkInterfaceAddress{address, QStringLiteral("eth0"), 2, prefix, up, preferred};
}

int countLines(const LogCapture& logs, const QString& prefix)
{
    int n = 0;
    for (const auto& m : logs.messages())
        n += m.startsWith(prefix) ? 1 : 0;
    return n;
}

// The notifier is declared last because it takes references to the members above it: they are
// built before it and destroyed after it. Its lambda reads systemList when called, so a test can
// fill the list after construction.
struct Fixture {
    FakeShellBridge shell;
    FakeWifi wifi;
    FakeConnectivity connectivity;
    FakeTimeSource time;
    std::vector<NetworkInterfaceAddress> systemList;
    NetworkNotifier notifier{shell, wifi, connectivity, time, [this] { return systemList; }};
};

TEST(NetworkNotifier, LocalAddressTable)
{
    struct Case {
        const char* name;
        std::optional<QString> wifi;
        std::vector<NetworkInterfaceAddress> interfaces;
        QStringList localIps;
        QStringList legacy;
    };
    const std::vector<Case> cases = {
        {"wifi first",
         "192.168.1.23",
         {entry("10.0.0.5"), entry("192.168.1.1")},
         {"192.168.1.23", "10.0.0.5", "192.168.1.1"},
         {"192.168.1.23", "10.0.0.5", "192.168.1.1"}},
        {"gateway wifi",
         "192.168.1.1",
         {entry("10.0.0.5"), entry("192.168.1.1")},
         {"10.0.0.5", "192.168.1.1"},
         {"10.0.0.5", "192.168.1.1"}},
        {"nothing", std::nullopt, {}, {}, {}},
        {"public wifi", "100.70.1.2", {entry("10.0.0.5")}, {"10.0.0.5"}, {"10.0.0.5"}},
        {"tunnel",
         std::nullopt,
         {entry("10.8.0.2", 32), entry("192.168.1.5")},
         {"10.8.0.2", "192.168.1.5"},
         {"192.168.1.5"}},
        {"tunnel is wifi",
         "10.8.0.2",
         {entry("10.8.0.2", 32), entry("192.168.1.5")},
         {"10.8.0.2", "192.168.1.5"},
         {"192.168.1.5"}},
        {"down, not preferred, public, v6",
         std::nullopt,
         {entry("10.0.0.7", 24, false), entry("10.0.0.8", 24, true, false), entry("8.8.8.8"), entry("fe80::1"),
          entry("172.20.0.4")},
         {"172.20.0.4"},
         {"172.20.0.4"}},
    };
    for (const auto& c : cases) {
        // A new fixture for each row keeps state from leaking between cases.
        Fixture f;
        f.wifi.address = c.wifi;
        f.shell.answer = c.interfaces;
        const LocalAddresses read = runTask(f.notifier.readLocalAddresses());
        EXPECT_EQ(read.localIps, c.localIps) << c.name;
        EXPECT_EQ(read.legacyScanAddresses, c.legacy) << c.name;
    }
}

TEST(NetworkNotifier, LogsIgnoredScanAddressesAndState)
{
    Fixture f;
    f.shell.answer = std::vector{entry("10.8.0.2", 32), entry("10.0.0.9", 24, false), entry("192.168.1.5")};
    LogCapture logs;
    runTask(f.notifier.refreshNetwork());
    EXPECT_TRUE(logs.messages().contains(
        "Ignoring automatic legacy scan addresses: [10.8.0.2/32 (eth0 #2, up: true, preferred: true), "
        "10.0.0.9/24 (eth0 #2, up: false, preferred: true)]"));
    EXPECT_TRUE(logs.messages().contains("Network state: [10.8.0.2, 192.168.1.5], legacy scan: [192.168.1.5]"));
    EXPECT_EQ(f.notifier.state(), (NetworkState{{"10.8.0.2", "192.168.1.5"}, true}));
    EXPECT_EQ(f.notifier.legacyScanAddresses(), QStringList{"192.168.1.5"});
    EXPECT_EQ(logs.records().back().loggerName, "NetworkInfo");
}

TEST(NetworkNotifier, FallsBackToTheSystemListAndSurvivesWifiFailure)
{
    Fixture f;
    f.wifi.fail = true;
    // The bridge has no answer here and throws, so this list is used. Its entry has no prefix
    // length and must still reach the scan list.
    f.systemList = {NetworkInterfaceAddress{"192.168.5.5", "enp1", 4, std::nullopt, true, true}};
    LogCapture logs;
    runTask(f.notifier.refreshNetwork());
    EXPECT_EQ(f.notifier.state().localIps, QStringList{"192.168.5.5"});
    EXPECT_EQ(f.notifier.legacyScanAddresses(), QStringList{"192.168.5.5"});
    // A failed Wi-Fi lookup costs a warning carrying the error text, but must not abort the
    // refresh.
    ASSERT_TRUE(std::any_of(logs.records().begin(), logs.records().end(), [](const LogRecord& r) {
        return r.message == "Failed to get wifi IP" && r.level == LogLevel::Warning && r.error == "no wifi service";
    }));
}

TEST(NetworkNotifier, ChangesOnlyWhenTheListDiffers)
{
    Fixture f;
    int changes = 0;
    QObject::connect(&f.notifier, &StateNotifierBase::changed, [&] { ++changes; });
    // The first refresh counts as a change even with no addresses, because listeners need to tell
    // "not read yet" from "read and empty".
    f.shell.answer = std::vector<NetworkInterfaceAddress>{};
    runTask(f.notifier.refreshNetwork());
    EXPECT_EQ(changes, 1); // empty but initialized
    EXPECT_TRUE(f.notifier.state().initialized);

    f.shell.answer = std::vector{entry("10.0.0.5"), entry("10.0.0.6")};
    runTask(f.notifier.networkChanged());
    f.shell.answer = std::vector{entry("10.0.0.5"), entry("10.0.0.6", 32)};
    runTask(f.notifier.networkChanged());
    EXPECT_EQ(changes, 2); // same list, same order: no change, though the scan list moved
    EXPECT_EQ(f.notifier.legacyScanAddresses(), QStringList{"10.0.0.5"});

    // Order is part of the state: the same two addresses swapged around count as a change.
    f.shell.answer = std::vector{entry("10.0.0.6"), entry("10.0.0.5")};
    runTask(f.notifier.networkChanged());
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(f.connectivity.starts, 1);
}

TEST(NetworkNotifier, DebouncesConnectivityBursts)
{
    Fixture f;
    runTask(f.notifier.refreshNetwork());
    runTask(f.notifier.refreshNetwork());
    EXPECT_EQ(f.connectivity.starts, 1); // subscribed once
    // Capture starts after the refreshes above, so their own log lines aren't counted.
    LogCapture logs;
    // Each signal restarts a 400 ms wait. Signals at 0, 300 and 600 ms move the deadline to 1000
    // ms, so nothing may run at 999 ms and exactly one recomputation runs at 1000 ms.
    f.connectivity.fire();
    f.time.advance(Millis(300));
    f.connectivity.fire();
    f.time.advance(Millis(300));
    f.connectivity.fire();
    f.time.advance(Millis(399));
    test::drainEvents();
    EXPECT_EQ(countLines(logs, "Network state:"), 0);
    f.time.advance(Millis(1));
    test::drainEvents();
    EXPECT_EQ(countLines(logs, "Network state:"), 1);
    // A long quiet period shows that the earlier signals left no timers of their own behind.
    f.time.advance(Millis(5000));
    test::drainEvents();
    EXPECT_EQ(countLines(logs, "Network state:"), 1);
}

TEST(NetworkNotifier, NetlinkChangeGivesOneRecomputation)
{
    const QString why = test::ScratchNamespace::unavailableReason();
    if (!why.isEmpty()) {
        // Where the namespace is promised by the environment variable, a missing tool is a
        // failure; elsewhere the test is skipped. Without this split a broken setup would pass
        // unnoticed.
        if (qEnvironmentVariableIsSet("LOOMTIDE_IN_TEST_NAMESPACE")) FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    test::ScratchNamespace ns;
    ASSERT_TRUE(ns.isValid());
    // Linux limits interface names to 15 characters. The prefix, at most five digits of the
    // process id and the peer's trailing p come to nine.
    const QString link = QStringLiteral("lta%1").arg(QCoreApplication::applicationPid() % 100000);
    ASSERT_EQ(ns.exec({"ip", "link", "add", link, "type", "veth", "peer", "name", link + "p"}), 0);
    ASSERT_EQ(ns.exec({"ip", "link", "set", link, "up"}), 0);
    // A veth end has carrier only while its peer is up too, so both ends are raised.
    ASSERT_EQ(ns.exec({"ip", "link", "set", link + "p", "up"}), 0);

    // Must come before the watcher: a netlink socket belongs to the network namespace in which it
    // was opened. Being declared earlier, it also outlives the watcher and the notifier.
    test::InsideNamespace inside(ns);
    FakeShellBridge shell; // fails: the system list of the namespace is read
    FakeWifi wifi;
    FakeTimeSource time;
    NetlinkConnectivityWatcher watcher;
    NetworkNotifier notifier(shell, wifi, watcher, time);
    int events = 0;
    QObject::connect(&watcher, &ConnectivityWatcher::changed, [&] { ++events; });
    runTask(notifier.refreshNetwork());
    // Lets late events from the link setup arrive before the counter is reset, so that the wait
    // below reacts to the new address.
    test::drainEvents(20);
    events = 0;
    EXPECT_TRUE(notifier.state().localIps.isEmpty());

    LogCapture logs;
    ASSERT_EQ(ns.exec({"ip", "addr", "add", "10.77.0.5/24", "dev", link}), 0);
    // The kernel event arrives in real time while the debounce runs on the fake clock. The event
    // has to be seen first, or advancing the clock would find no timer to expire.
    ASSERT_TRUE(test::waitUntil([&] { return events > 0; }));
    test::drainEvents(20);
    time.advance(Millis(399));
    test::drainEvents();
    EXPECT_EQ(countLines(logs, "Network state:"), 0);
    time.advance(Millis(1));
    ASSERT_TRUE(test::waitUntil([&] { return countLines(logs, "Network state:") == 1; }));
    time.advance(Millis(2000));
    test::drainEvents();
    EXPECT_EQ(countLines(logs, "Network state:"), 1);
    EXPECT_EQ(notifier.state().localIps, QStringList{"10.77.0.5"});
}

} // namespace
} // namespace loomtide
