// The bytes of the preferences file: every key written through the store gives exactly the file an
// earlier version wrote (tests/core/store/golden_preferences.json), so stored files stay readable
// both ways.
#include "store_test_support.h"

#include "core/model/clipboard_entry.h"
#include "core/model/favorite_device.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

using namespace loomtide;
using namespace loomtide::test;

namespace {

// A file that cannot be opened reads as empty, so a missing golden file shows up as a failed
// comparison and not as a crash.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString goldenPath()
{
    // The macro has to be a string literal, because it is joined with the path while compiling.
    // The result does not depend on the working directory.
    return QStringLiteral(LOOMTIDE_TESTS_DIR "/core/store/golden_preferences.json");
}

using PreferencesFormatTest = StoreTest;

TEST_F(PreferencesFormatTest, EveryKeyWritesTheSameBytesAsBefore)
{
    // A fixed identity in place of generated keys, so that the file has the same bytes on every
    // run.
    m_nextContext =
        StoredSecurityContext{QStringLiteral("PRIVATE KEY"), QStringLiteral("CERTIFICATE"), QStringLiteral("ab12cd34")};
    auto store = open(QStringLiteral("Golden Host"));
    runTask(store->setDeviceName(QStringLiteral("Kitchen \"PC\" – ü")));
    runTask(store->setPort(5123));
    runTask(store->setMulticastScan(false));
    runTask(store->setMdnsScan(false));
    runTask(store->setMulticastGroup(QStringLiteral("224.0.0.200")));
    runTask(store->setMulticastPort(5124));
    runTask(store->setFullNetScan(false));
    runTask(store->setScanIpRange(QStringLiteral("10.0.0.1-10.0.0.9")));
    runTask(store->setThemeMode(ThemeMode::dark));
    runTask(store->setPrimaryColor(QColor::fromRgba(0xff112233)));
    runTask(store->setLocale(AppLocale::zhHant));
    runTask(store->setHistoryDepth(250));
    runTask(store->setAutostart(false));
    runTask(store->setCloseToTray(false));
    runTask(store->setSaveHistory(false));
    runTask(store->setPreserveFormatting(true));
    runTask(store->setBlockUnpaired(true));
    runTask(store->setHideUnpaired(true));
    runTask(store->setHiddenDeviceTypes(0b1010));
    runTask(store->setShortenIp(true));
    runTask(store->setWelcomeCompleted());
    // 10.5 and 600.25 are exact in binary, so their decimal text involves no rounding.
    runTask(store->setWindowDimensions(QPointF(10.5, 20), QSizeF(800, 600.25)));
    FavoriteDevice favorite;
    favorite.id = QStringLiteral("0123456789abcdef0123456789abcdef");
    favorite.fingerprint = QStringLiteral("ff00");
    favorite.alias = QStringLiteral("Phone");
    favorite.ip = QStringLiteral("10.0.0.7");
    favorite.port = 41282;
    favorite.pairId = QStringLiteral("token");
    runTask(store->setFavoriteDevices({favorite}));
    // The optional keys are removed again and written back, so removal is covered too.
    runTask(store->setScanIpRange(std::nullopt));
    runTask(store->setMulticastPort(std::nullopt));
    runTask(store->setMulticastPort(5125));

    const QByteArray bytes = readBytes(prefsPath());
    // With this variable set, the run replaces the golden file by its own output and the
    // comparison below passes whatever was written. Set it only for an intended change of the
    // format. The QFile closes at the end of the block, so its data is flushed before the file is
    // read again.
    if (qEnvironmentVariableIsSet("LOOMTIDE_WRITE_GOLDEN")) {
        QFile golden(goldenPath());
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
        golden.write(bytes);
    }
    EXPECT_EQ(bytes, readBytes(goldenPath()));

    // And it reads back as written.
    auto again = open();
    EXPECT_EQ(again->getDeviceName(), QStringLiteral("Kitchen \"PC\" – ü"));
    EXPECT_EQ(again->getPort(), 5123);
    // 5124 was written first, then removed, then replaced by 5125, so this proves that the last
    // write counts.
    EXPECT_EQ(again->getMulticastPort(), 5125);
    EXPECT_EQ(again->getScanIpRange(), std::nullopt);
    EXPECT_EQ(again->getThemeMode(), ThemeMode::dark);
    EXPECT_EQ(again->getPrimaryColor(), QColor::fromRgba(0xff112233));
    EXPECT_EQ(again->getLocale(), AppLocale::zhHant);
    EXPECT_EQ(again->getHiddenDeviceTypes(), 0b1010);
    EXPECT_EQ(again->getFavoriteDevices().size(), 1u);
}

// Each call's outcome: none while it runs, then its error (empty on success).
QCoro::Task<> record(QCoro::Task<> task, std::optional<QString>& outcome)
{
    // Only Error is turned into an outcome; any other exception still reaches whoever awaits the
    // task.
    try {
        co_await std::move(task);
        outcome = QString();
    } catch (const Error& error) {
        outcome = error.message();
    }
}

TEST_F(PreferencesFormatTest, QuickWritesEndWithTheLastValueOnDiskAndNeverWriteOnTheEventLoop)
{
    auto store = open();
    int writes = 0;
    bool onEventLoop = false;
    QThread* const loop = QThread::currentThread();
    // The hook runs on whichever thread commits. Once a commit was seen on the event loop, the
    // flag stays true. Both variables are read only after all calls have finished.
    store->fileForTest().setBeforeCommitForTest([&] {
        ++writes;
        onEventLoop = onEventLoop || QThread::currentThread() == loop;
    });

    constexpr int kCalls = 60;
    // Sized in advance because every running call keeps a reference to its element; growing the
    // vector would leave those references dangling.
    std::vector<std::optional<QString>> outcomes(kCalls);
    runTask([&]() -> QCoro::Task<> {
        std::vector<QCoro::Task<>> calls;
        // All 60 calls are started before the first is awaited, with the values 10 to 69, so
        // writes can pile up behind the one that is running.
        for (int i = 0; i < kCalls; ++i)
            calls.push_back(record(store->setHistoryDepth(10 + i), outcomes[static_cast<std::size_t>(i)]));
        // Every value reads back at once, before any of it is on disk.
        EXPECT_EQ(store->getHistoryDepth(), 10 + kCalls - 1);
        for (auto& call : calls)
            co_await std::move(call);
    }());

    // A caller whose value was overtaken by a later one still gets a success, not an error.
    for (const auto& outcome : outcomes)
        EXPECT_EQ(outcome, QString());
    EXPECT_FALSE(onEventLoop);
    // Writes that were waiting together became one.
    EXPECT_GE(writes, 1);
    EXPECT_LT(writes, kCalls);
    EXPECT_EQ(readPrefs()["history_depth"], 10 + kCalls - 1);
}

TEST_F(PreferencesFormatTest, AFailedWriteReachesEveryCallerItHeldAndPutsTheirValuesBack)
{
    auto store = open();
    // Written before the hook is set, so 5000 is on disk as the value to return to.
    runTask(store->setPort(5000));
    bool fail = true;
    store->fileForTest().setBeforeCommitForTest([&] {
        if (fail) throw Error(QStringLiteral("disk full"));
    });

    std::optional<QString> port, depth;
    runTask([&]() -> QCoro::Task<> {
        // Both calls start before either is awaited, so the failure has to be reported to each of
        // them.
        auto first = record(store->setPort(6000), port);
        auto second = record(store->setHistoryDepth(300), depth);
        co_await std::move(first);
        co_await std::move(second);
    }());
    EXPECT_EQ(port, QStringLiteral("disk full"));
    EXPECT_EQ(depth, QStringLiteral("disk full"));
    EXPECT_EQ(store->getPort(), 5000);
    // The depth was never stored in this test, so it goes back to the default of 100.
    EXPECT_EQ(store->getHistoryDepth(), 100);
    EXPECT_EQ(readPrefs()["port"], 5000);

    // The next write must store its own value and must not bring back the port 6000 that failed.
    fail = false;
    runTask(store->setHistoryDepth(300));
    EXPECT_EQ(readPrefs()["history_depth"], 300);
    EXPECT_EQ(readPrefs()["port"], 5000);
}

TEST_F(PreferencesFormatTest, AWriteStillWaitingWhenTheStoreClosesIsOnDisk)
{
    {
        // Locals are destroyed in reverse order: first the two tasks, then the store.
        auto store = open();
        // Started and never awaited: the store goes while it waits for its turn.
        auto pending = store->setHistoryDepth(420);
        auto later = store->setShortenIp(true);
        Q_UNUSED(pending);
        Q_UNUSED(later);
    }
    // The store is gone by now, so its destructor must have finished the waiting writes before it
    // returned.
    EXPECT_EQ(readPrefs()["history_depth"], 420);
    EXPECT_EQ(readPrefs()["shorten_ip"], true);
}

} // namespace
