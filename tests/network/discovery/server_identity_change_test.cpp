/*
 * Checks that a new alias and port go to the server restart first, and that only a successful
 * restart leads to stored settings and rediscovery. The fixture joins a settings notifier and a
 * discovery controller to fakes. The fakes and the service callbacks append to one step list, so a
 * test can compare the order of calls across all of them. The restart callback also fills the
 * server state that the controller reads back through its own callback.
 */
#include "network/discovery/server_identity_change.h"

#include "../../core/store/store_test_support.h"
#include "core/store/app_settings_notifier.h"
#include "core/util/error.h"
#include "core/util/network_log_notifier.h"
#include "fake_time_source.h"
#include "harness/recording_ui_services.h"
#include "network/discovery/discovery_controller.h"
#include "network/discovery/mdns_service.h"

using namespace loomtide;
using namespace loomtide::test;

namespace {

// Each call completes at once without doing anything, so the controller can be built and run with
// no mDNS traffic.
class QuietMdns : public MdnsService {
public:
    QCoro::Task<> advertise(int) override { co_return; }
    QCoro::Task<> stopAdvertising() override { co_return; }
    QCoro::Task<> browse() override { co_return; }
    QCoro::Task<> stopBrowsing() override { co_return; }
};

// Records the registry steps; the scan itself is looked at in the controller's tests.
class StepTargets : public DiscoveryTargets {
public:
    // Keeps a reference, so the list must outlive this object; the fixture ensures it by declaring
    // the list first.
    explicit StepTargets(QStringList& steps) : m_steps(steps) {}
    bool isScanningNow() const override { return false; }
    void setScanningNow(bool) override {}
    bool isDiscoverable() const override { return true; }
    QCoro::Task<> checkKnownDevices(bool) override
    {
        m_steps << QStringLiteral("check");
        co_return;
    }
    void announce(bool burst, bool force) override
    {
        m_steps << QStringLiteral("announce %1 %2").arg(burst).arg(force);
    }
    QCoro::Task<bool> restartMulticast() override
    {
        // The service callback in the fixture records the same word, so the list shows how many
        // restarts ran, not which side asked.
        m_steps << QStringLiteral("restartMulticast");
        co_return true;
    }
    QCoro::Task<> probeFavoriteDevices(std::vector<FavoriteDevice>) override
    {
        m_steps << QStringLiteral("favourites");
        co_return;
    }
    QCoro::Task<bool> scanIpRange(QStringList, int, QString) override { co_return false; }
    QCoro::Task<> legacyScan(QStringList, QString, int, std::optional<int>) override
    {
        m_steps << QStringLiteral("sweep");
        co_return;
    }

private:
    QStringList& m_steps;
};

class ServerIdentityChangeTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_store = open();
        m_settings = std::make_unique<AppSettingsNotifier>(*m_store);
        // Both scans are off before the controller exists, so its settings callback can't return a
        // state with them on.
        runTask(m_settings->setMulticastScan(false));
        runTask(m_settings->setMdnsScan(false));
        // Server and settings are passed as callbacks, not snapshots, so the controller sees the
        // state that a later restart leaves behind.
        m_controller = std::make_unique<DiscoveryController>(DiscoveryControllerServices{
            m_targets, m_mdns, m_log, m_time, [this] { return m_server; }, [this] { return m_settings->state(); },
            [] { return std::vector<FavoriteDevice>{}; }, [] { return QStringList{QStringLiteral("192.168.1.23")}; },
            true});
    }

    ServerIdentityChangeServices services()
    {
        return ServerIdentityChangeServices{[this](QString alias, int port) -> QCoro::Task<std::optional<ServerState>> {
                                                // Recorded before the failure check and with the
                                                // untrimmed alias, so a failed restart still leaves
                                                // its step and the list shows exactly what was
                                                // passed in.
                                                m_steps << QStringLiteral("restartWith %1 %2").arg(alias).arg(port);
                                                if (m_failure) throw Error(*m_failure);
                                                ServerState state;
                                                // Trimming makes the server's alias differ from the
                                                // requested one, which lets a test tell which of the
                                                // two was stored.
                                                state.alias = alias.trimmed();
                                                state.port = port;
                                                m_server = state;
                                                co_return state;
                                            },
                                            *m_settings,
                                            [this] { m_steps << QStringLiteral("clear"); },
                                            [this]() -> QCoro::Task<bool> {
                                                m_steps << QStringLiteral("restartMulticast");
                                                co_return true;
                                            },
                                            *m_controller,
                                            m_ui};
    }

    // Members are destroyed in reverse order, so the controller, declared last, goes before the
    // settings, targets, clock and log it was built with.
    std::unique_ptr<PreferencesStore> m_store;
    std::unique_ptr<AppSettingsNotifier> m_settings;
    QStringList m_steps;
    StepTargets m_targets{m_steps};
    QuietMdns m_mdns;
    FakeTimeSource m_time;
    NetworkLogNotifier m_log{m_time};
    RecordingUiServices m_ui;
    std::optional<ServerState> m_server;
    std::optional<QString> m_failure;
    std::unique_ptr<DiscoveryController> m_controller;
};

} // namespace

TEST_F(ServerIdentityChangeTest, StoresWhatTheServerUsesThenRediscoversInStartupMode)
{
    EXPECT_TRUE(runTask(changeServerIdentity(services(), QStringLiteral("  Office  "), 41500)));
    // The alias keeps its two spaces on each side here, which with the template's own gives three.
    // The favourites step appears even though the favourites callback returns an empty list.
    EXPECT_EQ(m_steps, (QStringList{QStringLiteral("restartWith   Office   41500"), QStringLiteral("clear"),
                                    QStringLiteral("restartMulticast"), QStringLiteral("favourites")}));
    // The stored name is the trimmed one from the returned server state, not the argument.
    EXPECT_EQ(m_settings->state().deviceName, QStringLiteral("Office"));
    EXPECT_EQ(m_settings->state().port, 41500);
    EXPECT_EQ(readPrefs()["alias"], "Office");
    EXPECT_EQ(readPrefs()["port"], 41500);
}

TEST_F(ServerIdentityChangeTest, FailedRestartStoresNothingAndShowsTheError)
{
    const SettingsState before = m_settings->state();
    m_failure = QStringLiteral("Address already in use");
    EXPECT_FALSE(runTask(changeServerIdentity(services(), QStringLiteral("Office"), 41500)));
    EXPECT_EQ(m_settings->state(), before);
    // The restart is the only step: nothing is cleared and no multicast restart follows a failure.
    EXPECT_EQ(m_steps, QStringList{QStringLiteral("restartWith Office 41500")});
    const auto shown = m_ui.callsNamed(QStringLiteral("showErrorSnackBar"));
    // Must stop the test on a mismatch, because the next line reads the first entry.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].args, QStringList{QStringLiteral("Address already in use")});
}
