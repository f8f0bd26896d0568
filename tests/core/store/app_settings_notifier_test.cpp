/*
 * Checks AppSettingsNotifier on top of an open PreferencesStore. A setter's effect is compared in
 * up to three places: the JSON on disk through readPrefs(), the notifier's state in memory, and
 * the number of changed signals counted by the fixture. The cases cover values out of range, equal
 * values, failed writes, setters that overlap and changes after the app data is cleared. The
 * fallback of defaultDeviceName is checked as well.
 */
#include "core/store/app_settings_notifier.h"
#include "core/store/default_device_name.h"

#include "store_test_support.h"

using namespace loomtide;
using namespace loomtide::test;

namespace {

class AppSettingsNotifierTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_store = open();
        m_notifier = std::make_unique<AppSettingsNotifier>(*m_store);
        // Connected after the notifier is built, so m_changes counts only what a test itself
        // causes. Each test gets a new fixture and starts at 0.
        QObject::connect(m_notifier.get(), &StateNotifierBase::changed, [this] { ++m_changes; });
    }

    // Declared before the notifier and therefore destroyed after it, since the notifier is built
    // on this store.
    std::unique_ptr<PreferencesStore> m_store;
    std::unique_ptr<AppSettingsNotifier> m_notifier;
    int m_changes = 0;
};

} // namespace

TEST_F(AppSettingsNotifierTest, InitialStateIsReadFromTheStore)
{
    // Fields not set here keep the defaults of SettingsState, so the comparison also proves that a
    // new store reads back as those defaults.
    SettingsState expected;
    expected.deviceName = QStringLiteral("test-host");
    expected.primaryColor = QColor::fromRgba(0xff315aae);
    EXPECT_EQ(m_notifier->state(), expected) << toString(m_notifier->state()).toStdString();
    EXPECT_EQ(AppSettingsNotifier::readFrom(*m_store), expected);
}

TEST_F(AppSettingsNotifierTest, PortChecks)
{
    struct Case {
        int given;
        int stored;
    };
    // Ports outside 1 to 65535 are replaced by 41282, while both ends of the range are kept. 65536
    // becomes 41282 and does not wrap round to 0.
    for (const Case& c : {Case{0, 41282}, Case{65536, 41282}, Case{-1, 41282}, Case{65535, 65535}, Case{1, 1}}) {
        SCOPED_TRACE(c.given);
        runTask(m_notifier->setPort(c.given));
        EXPECT_EQ(readPrefs()["port"], c.stored);
        EXPECT_EQ(m_notifier->state().port, c.stored);
    }

    runTask(m_notifier->setMulticastPort(5000));
    EXPECT_EQ(readPrefs()["multicast_port"], 5000);
    EXPECT_EQ(m_notifier->state().multicastPort, 5000);
    // Unlike the main port, 0 is not replaced by a default here: it removes the key, and the state
    // holds no value.
    runTask(m_notifier->setMulticastPort(0));
    EXPECT_FALSE(readPrefs().contains("multicast_port"));
    EXPECT_EQ(m_notifier->state().multicastPort, std::nullopt);
}

TEST_F(AppSettingsNotifierTest, HiddenDeviceTypesAreABitSet)
{
    runTask(m_notifier->setHiddenDeviceTypes({DeviceType::android, DeviceType::windows, DeviceType::android}));
    // The two types give 9, that is bits 8 and 1. Android is listed twice but sets its bit once,
    // where adding the values up would give more than 9.
    EXPECT_EQ(readPrefs()["hide_device_types"], 9);
    EXPECT_EQ(m_notifier->state().hideDeviceTypes, 9);
    // An empty list is stored as 0 and the key stays in the file.
    runTask(m_notifier->setHiddenDeviceTypes({}));
    EXPECT_EQ(readPrefs()["hide_device_types"], 0);
    EXPECT_EQ(AppSettingsNotifier::deviceTypeBits({DeviceType::thisDevice}), 64);
}

TEST_F(AppSettingsNotifierTest, EverySetterWritesItsKeyAndItsField)
{
    runTask(m_notifier->setDeviceName(QStringLiteral("Laptop")));
    runTask(m_notifier->setMulticastScan(false));
    runTask(m_notifier->setMdnsScan(false));
    runTask(m_notifier->setMulticastGroup(QStringLiteral("224.0.0.200")));
    runTask(m_notifier->setFullNetScan(false));
    runTask(m_notifier->setScanIpRange(QStringLiteral("192.168.1.1-20")));
    runTask(m_notifier->setThemeMode(ThemeMode::dark));
    runTask(m_notifier->setPrimaryColor(QColor::fromRgba(0x80102030)));
    runTask(m_notifier->setLocale(AppLocale::de));
    runTask(m_notifier->setHistoryDepth(250));
    runTask(m_notifier->setAutostart(false));
    runTask(m_notifier->setCloseToTray(false));
    runTask(m_notifier->setSaveHistory(false));
    runTask(m_notifier->setPreserveFormatting(true));
    runTask(m_notifier->setBlockUnpaired(true));
    runTask(m_notifier->setHideUnpaired(true));
    runTask(m_notifier->setShortenIp(true));
    // One signal for each of the 17 setters above, which works only because each value differs
    // from the one held before. A setter added to the list has to raise this number.
    EXPECT_EQ(m_changes, 17);

    const Json prefs = readPrefs();
    EXPECT_EQ(prefs["alias"], "Laptop");
    EXPECT_EQ(prefs["multicast_scan"], false);
    EXPECT_EQ(prefs["mdns_scan"], false);
    EXPECT_EQ(prefs["multicast_group"], "224.0.0.200");
    EXPECT_EQ(prefs["full_net_scan"], false);
    EXPECT_EQ(prefs["scan_ip_range"], "192.168.1.1-20");
    EXPECT_EQ(prefs["theme_mode"], "dark");
    // The colour is stored as an unsigned ARGB number: alpha 80, red 10, green 20, blue 30 in hex.
    // The value is above the signed 32-bit maximum, so a signed conversion would turn it negative.
    EXPECT_EQ(prefs["primary_color"], 0x80102030u);
    EXPECT_EQ(prefs["locale"], "de");
    EXPECT_EQ(prefs["history_depth"], 250);
    EXPECT_EQ(prefs["autostart"], false);
    EXPECT_EQ(prefs["close_to_tray"], false);
    EXPECT_EQ(prefs["save_history"], false);
    EXPECT_EQ(prefs["preserve_formatting"], true);
    EXPECT_EQ(prefs["block_unpaired"], true);
    EXPECT_EQ(prefs["hide_unpaired"], true);
    EXPECT_EQ(prefs["shorten_ip"], true);

    // What was written reads back as the state.
    EXPECT_EQ(AppSettingsNotifier::readFrom(*m_store), m_notifier->state());
    EXPECT_EQ(m_locale.calls.last(), QStringLiteral("locale:de"));

    // No value removes the key instead of storing a null. For the locale, the last recorded call
    // then changes from "locale:de" to "follow".
    runTask(m_notifier->setScanIpRange(std::nullopt));
    runTask(m_notifier->setPrimaryColor(std::nullopt));
    runTask(m_notifier->setLocale(std::nullopt));
    EXPECT_FALSE(readPrefs().contains("scan_ip_range"));
    EXPECT_FALSE(readPrefs().contains("primary_color"));
    EXPECT_FALSE(readPrefs().contains("locale"));
    EXPECT_EQ(m_locale.calls.last(), QStringLiteral("follow"));
    EXPECT_EQ(AppSettingsNotifier::readFrom(*m_store), m_notifier->state());
}

TEST_F(AppSettingsNotifierTest, EqualValueIsWrittenButTellsNobody)
{
    int writes = 0;
    // The hook runs once per commit, so it counts writes to the file even when the state does not
    // change.
    m_store->fileForTest().setBeforeCommitForTest([&] { ++writes; });
    runTask(m_notifier->setShortenIp(false));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(m_changes, 0);
}

TEST_F(AppSettingsNotifierTest, FailedWriteChangesNothingAndReachesTheCaller)
{
    const SettingsState before = m_notifier->state();
    const Json stored = readPrefs();
    // Throwing from the hook makes the commit fail just before the file would be replaced.
    m_store->fileForTest().setBeforeCommitForTest([] { throw Error(QStringLiteral("disk full")); });
    // The state shows the value while it is written, and goes back when the write fails.
    EXPECT_THROW(runTask(m_notifier->setHistoryDepth(500)), Error);
    EXPECT_EQ(m_notifier->state(), before);
    // One signal when 500 is shown and one when the old depth comes back.
    EXPECT_EQ(m_changes, 2);
    EXPECT_EQ(readPrefs(), stored);
}

TEST_F(AppSettingsNotifierTest, SettersStartedTogetherBothLand)
{
    // QCoro tasks start running when they are created, so both setters are under way before either
    // is awaited. Awaiting the second one first shows that the result does not depend on the order
    // of waiting.
    auto first = m_notifier->setSaveHistory(false);
    auto second = m_notifier->setShortenIp(true);
    runTask(std::move(second));
    runTask(std::move(first));
    EXPECT_FALSE(m_notifier->state().saveHistory);
    EXPECT_TRUE(m_notifier->state().shortenIp);
    EXPECT_EQ(readPrefs()["save_history"], false);
    EXPECT_EQ(readPrefs()["shorten_ip"], true);
}

TEST(DefaultDeviceName, ComputerNameOrMyDevice)
{
    EXPECT_EQ(runTask(defaultDeviceName([] { return QStringLiteral("desk"); })), QStringLiteral("desk"));
    // An empty computer name falls back to "My Device". The call without an argument depends on
    // the machine, so only a non-empty result can be expected.
    EXPECT_EQ(runTask(defaultDeviceName([] { return QString(); })), QStringLiteral("My Device"));
    EXPECT_FALSE(runTask(defaultDeviceName()).isEmpty());
}

TEST_F(AppSettingsNotifierTest, AfterAResetASettingsChangeFailsAndTheStateStays)
{
    runTask(m_store->clearAppData());
    const SettingsState before = m_notifier->state();
    EXPECT_THROW(runTask(m_notifier->setShortenIp(true)), Error);
    EXPECT_THROW(runTask(m_notifier->setLocale(AppLocale::de)), Error);
    EXPECT_EQ(m_notifier->state(), before);
    // No signal at all, unlike the failed write with its two: after a reset the change is refused
    // before the state shows it.
    EXPECT_EQ(m_changes, 0);

    // The server already runs under a new name and port when they are stored: the session keeps them.
    runTask(m_notifier->setDeviceName(QStringLiteral("Renamed")));
    runTask(m_notifier->setPort(5000));
    EXPECT_EQ(m_notifier->state().deviceName, QStringLiteral("Renamed"));
    EXPECT_EQ(m_notifier->state().port, 5000);
    // The name and port reached the state without an error, yet nothing was written: the file is
    // still an empty object.
    EXPECT_EQ(readPrefs(), Json::object());
}
