/*
 * Drives the preferences store through a real JSON file in a temporary data folder. A typical test
 * writes a file, opens the store on it, then compares the getters, the file read back from disk
 * and the captured log. The cases cover migration on open, fallbacks for unusable values, damaged
 * files, writes that fail, and clearing all data. What is on disk when the store opens decides the
 * outcome, so the file has to be written before open(), and a log capture started after open()
 * sees only what the later calls report.
 */
#include "store_test_support.h"

#include "log_capture.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

using namespace loomtide;
using namespace loomtide::test;

namespace {

// Built during static initialization, before main runs. The order key, cert, fingerprint matters,
// because the migration test compares whole objects with their members in order.
const Json kIdentity = {{"key", testIdentity().privateKey.toStdString()},
                        {"cert", testIdentity().certificate.toStdString()},
                        {"fingerprint", testIdentity().certificateHash.toStdString()}};

// Members of b win over those of a. An existing key keeps its place and only changes value, while
// a new key is appended, so the argument order also fixes the member order of the result.
Json merged(Json a, const Json& b)
{
    for (const auto& [k, v] : b.items())
        a[k] = v;
    return a;
}

// Nested far past anything stored, ahead of another member: the shape that used to exhaust the stack.
std::string deeplyNested(const std::string& thenMember)
{
    // With 100,000 levels the text is well-formed JSON of more than 200,000 bytes, so a reader
    // that rejects it does so for its depth and not for its syntax.
    constexpr std::size_t kLevels = 100'000;
    return R"({"deep":)" + std::string(kLevels, '[') + std::string(kLevels, ']') + "," + thenMember + "}";
}

QStringList filesIn(const QString& folder)
{
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show up
    // in the exact comparisons. Subfolders are left out.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

using PreferencesStoreTest = StoreTest;

// Opens the store on files of each older shape and compares the complete file afterwards. Port
// 49282 becomes 41282 when the file says version 2 but stays when it says version 3, and a custom
// port such as 12345 survives from version 1.
TEST_F(PreferencesStoreTest, MigrationTable)
{
    const Json identityAndAlias = merged(kIdentity, Json{{"alias", "Desk"}});
    struct Case {
        const char* name;
        // No value means that no file exists before the open, which is the first start.
        std::optional<Json> stored;
        Json expected;
        // True only in the cases where the open itself put 41282 in the file, be it for a missing
        // port or for 49282.
        bool portMigrated;
        // A stored locale is handed over as its tag, so "de" gives "tag:de"; without one the store
        // asks to follow the device.
        QStringList localeCalls;
    };
    // The old window keys of the first version 1 case are absent from its expected file, and its
    // colour and welcome flag are reset although both were stored. The version 2 case lacks the
    // flag and gets true, since that installation has been in use.
    const std::vector<Case> cases = {
        {"first start",
         std::nullopt,
         merged(Json{{"primary_color", 4281424558u}, {"welcome_completed", false}, {"version", 3}},
                merged(kIdentity, Json{{"alias", "test-host"}})),
         false,
         {"follow"}},
        {"version 1 with port 12345",
         merged(Json{{"version", 1},
                     {"port", 12345},
                     {"primary_color", 1},
                     {"welcome_completed", true},
                     {"window_pos_x", 1.0},
                     {"window_pos_y", 2.0},
                     {"window_width", 3.0},
                     {"window_height", 4.0},
                     {"locale", "de"}},
                identityAndAlias),
         merged(Json{{"version", 3},
                     {"port", 12345},
                     {"primary_color", 4281424558u},
                     {"welcome_completed", false},
                     {"locale", "de"}},
                identityAndAlias),
         false,
         {"tag:de"}},
        {"version 1 without a port",
         merged(Json{{"version", 1}}, identityAndAlias),
         merged(merged(Json{{"version", 3}}, identityAndAlias),
                Json{{"primary_color", 4281424558u}, {"welcome_completed", false}, {"port", 41282}}),
         true,
         {"follow"}},
        {"version 2 with 49282 and no welcome flag",
         merged(Json{{"version", 2}, {"port", 49282}}, identityAndAlias),
         merged(merged(Json{{"version", 3}, {"port", 41282}}, identityAndAlias), Json{{"welcome_completed", true}}),
         true,
         {"follow"}},
        {"version 3 with 49282",
         merged(Json{{"version", 3}, {"port", 49282}, {"welcome_completed", false}}, identityAndAlias),
         merged(Json{{"version", 3}, {"port", 49282}, {"welcome_completed", false}}, identityAndAlias),
         false,
         {"follow"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the file, the recorded locale calls and, at the end of
        // the loop, the context counter are cleared by hand.
        QFile::remove(prefsPath());
        m_locale.calls.clear();
        if (c.stored) writePrefs(*c.stored);
        auto store = open();
        // Ordered comparison: keys a start adds appear in the order they were written.
        EXPECT_EQ(readPrefs(), c.expected) << readPrefs().dump();
        EXPECT_EQ(store->portMigrated(), c.portMigrated);
        EXPECT_EQ(m_locale.calls, c.localeCalls);
        // Every stored case carries a full identity, so only the first start may ask for a new
        // one.
        EXPECT_EQ(m_contextsCreated, c.stored ? 0 : 1);
        m_contextsCreated = 0;
    }
}

// Key, certificate and fingerprint belong together. If one is missing, all three are replaced,
// because a new fingerprint beside the old key would not match it.
TEST_F(PreferencesStoreTest, PartialStoredContextIsReplacedWhole)
{
    // These values differ from the shared test identity, so any old part that was kept would make
    // the comparison fail.
    StoredSecurityContext fresh{QStringLiteral("newkey"), QStringLiteral("newcert"), QStringLiteral("newfp")};
    m_nextContext = fresh;
    Json stored = openedBase();
    stored.erase("fingerprint");
    writePrefs(stored);
    auto store = open();
    EXPECT_EQ(m_contextsCreated, 1);
    EXPECT_EQ(store->getSecurityContext(), fresh);

    // A complete one is kept.
    auto again = open();
    EXPECT_EQ(m_contextsCreated, 1);
    EXPECT_EQ(again->getSecurityContext(), fresh);
}

TEST_F(PreferencesStoreTest, EmptyComputerNameGivesMyDevice)
{
    // There is no file yet, so the alias has to come from the computer name, which is empty here.
    auto store = open(QString());
    EXPECT_EQ(store->getDeviceName(), QStringLiteral("My Device"));
    EXPECT_EQ(readPrefs()["alias"], "My Device");
}

// Puts one key at a time on top of a complete file and reads it through its getter. A value of the
// wrong type gives the default and a warning, while one of the right type that is out of range or
// unknown gives the default silently. For the port, 65535 is accepted and both 0 and 65536 fall
// back to 41282.
TEST_F(PreferencesStoreTest, ReadersTable)
{
    struct Case {
        const char* name;
        Json stored;
        std::function<void(const PreferencesStore&)> check;
        // Whether the getter has to log a warning that names the key.
        bool warns;
    };
    // Names are matched exactly: "dark" is a theme but "Dark" is not, and "zh-Hans" is a locale
    // but "zh_Hans" is not. The colour 4281424558 is 0xff315aae, with alpha in the top byte.
    const std::vector<Case> cases = {
        {"defaults", Json::object(),
         [](const PreferencesStore& s) {
             EXPECT_EQ(s.getPort(), 41282);
             EXPECT_TRUE(s.getMulticastScan());
             EXPECT_TRUE(s.getMdnsScan());
             EXPECT_EQ(s.getMulticastGroup(), QStringLiteral("224.0.0.192"));
             EXPECT_EQ(s.getMulticastPort(), std::nullopt);
             EXPECT_TRUE(s.getFullNetScan());
             EXPECT_EQ(s.getScanIpRange(), std::nullopt);
             EXPECT_EQ(s.getThemeMode(), ThemeMode::system);
             EXPECT_EQ(s.getLocale(), std::nullopt);
             EXPECT_EQ(s.getHistoryDepth(), 100);
             EXPECT_TRUE(s.getAutostart());
             EXPECT_TRUE(s.getCloseToTray());
             EXPECT_TRUE(s.getSaveHistory());
             EXPECT_FALSE(s.getPreserveFormatting());
             EXPECT_FALSE(s.getBlockUnpaired());
             EXPECT_FALSE(s.getHideUnpaired());
             EXPECT_EQ(s.getHiddenDeviceTypes(), 0);
             EXPECT_FALSE(s.getShortenIp());
             EXPECT_EQ(s.getSplitSize(), 236.0);
             EXPECT_TRUE(s.isWelcomeCompleted()); // an existing installation without the flag
         },
         false},
        {"port 0", {{"port", 0}}, [](const PreferencesStore& s) { EXPECT_EQ(s.getPort(), 41282); }, false},
        {"port 65536", {{"port", 65536}}, [](const PreferencesStore& s) { EXPECT_EQ(s.getPort(), 41282); }, false},
        {"port 65535", {{"port", 65535}}, [](const PreferencesStore& s) { EXPECT_EQ(s.getPort(), 65535); }, false},
        {"multicast port 0",
         {{"multicast_port", 0}},
         [](const PreferencesStore& s) { EXPECT_EQ(s.getMulticastPort(), std::nullopt); },
         false},
        {"theme Dark",
         {{"theme_mode", "Dark"}},
         [](const PreferencesStore& s) { EXPECT_EQ(s.getThemeMode(), ThemeMode::system); },
         false},
        {"theme dark",
         {{"theme_mode", "dark"}},
         [](const PreferencesStore& s) { EXPECT_EQ(s.getThemeMode(), ThemeMode::dark); },
         false},
        {"locale zh-Hans",
         {{"locale", "zh-Hans"}},
         [](const PreferencesStore& s) { EXPECT_EQ(s.getLocale(), AppLocale::zhHans); },
         false},
        {"locale zh_Hans",
         {{"locale", "zh_Hans"}},
         [](const PreferencesStore& s) { EXPECT_EQ(s.getLocale(), std::nullopt); },
         false},
        {"locale de-DE",
         {{"locale", "de-DE"}},
         [](const PreferencesStore& s) { EXPECT_EQ(s.getLocale(), std::nullopt); },
         false},
        {"primary colour",
         {{"primary_color", 4281424558u}},
         [](const PreferencesStore& s) { EXPECT_EQ(s.getPrimaryColor(), QColor::fromRgba(0xff315aae)); },
         false},
        {"mistyped port", {{"port", "5000"}}, [](const PreferencesStore& s) { EXPECT_EQ(s.getPort(), 41282); }, true},
        {"mistyped bool",
         {{"multicast_scan", "no"}},
         [](const PreferencesStore& s) { EXPECT_TRUE(s.getMulticastScan()); },
         true},
        {"mistyped double",
         {{"split_size", "wide"}},
         [](const PreferencesStore& s) { EXPECT_EQ(s.getSplitSize(), 236.0); },
         true},
        {"fractional integer",
         {{"history_depth", 2.5}},
         [](const PreferencesStore& s) { EXPECT_EQ(s.getHistoryDepth(), 100); },
         true},
        {"mistyped text",
         {{"multicast_group", 7}},
         [](const PreferencesStore& s) { EXPECT_EQ(s.getMulticastGroup(), QStringLiteral("224.0.0.192")); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writePrefs(merged(openedBase(), c.stored));
        auto store = open();
        // Started after the open, so warnings from the start itself are not counted against the
        // getter.
        LogCapture log;
        c.check(*store);
        // The first member is the key under test. An empty object has no first member to ask for
        // its name, hence the check.
        const QString key = c.stored.empty() ? QString() : QString::fromStdString(c.stored.begin().key());
        // The quotes are part of the search, so a warning about "multicast_port" does not pass for
        // one about "port".
        const bool warned = std::any_of(log.records().begin(), log.records().end(), [&](const LogRecord& r) {
            return r.level == LogLevel::Warning && r.message.contains(QLatin1Char('"') + key + QLatin1Char('"'));
        });
        EXPECT_EQ(warned, c.warns);
    }
}

TEST_F(PreferencesStoreTest, MistypedVersionDoesNotStopTheStart)
{
    // The version is text here, not a number. The open still has to succeed and leave the number 3
    // in the file.
    writePrefs(merged(openedBase(), Json{{"version", "3"}}));
    LogCapture log;
    auto store = open();
    EXPECT_EQ(readPrefs()["version"], 3);
    // The hand-edited file is kept before the key is overwritten.
    EXPECT_EQ(filesIn(folder()).filter(QStringLiteral(".bak")).size(), 1);
}

// The dimensions are stored as JSON text inside a string. If that text is unusable, the four older
// keys are read instead, with size and position each counting only as a complete pair.
TEST_F(PreferencesStoreTest, WindowDimensionsAndTheirFallback)
{
    struct Case {
        const char* name;
        Json stored;
        WindowDimensions expected;
    };
    // In the third case one bad member discards the whole object: width 3 and height 4 are not
    // used, and only the position (5, 6) from the old keys remains. A lone window_width gives no
    // size at all.
    const std::vector<Case> cases = {
        {"stored object",
         {{"window_dimensions", R"({"x":1,"y":2.5,"width":800,"height":600})"}},
         {QSizeF(800, 600), QPointF(1, 2.5)}},
        {"not json falls back",
         {{"window_dimensions", "{"}, {"window_width", 640.0}, {"window_height", 480.0}},
         {QSizeF(640, 480), std::nullopt}},
        {"member not a number",
         {{"window_dimensions", R"({"x":"1","y":2,"width":3,"height":4})"},
          {"window_pos_x", 5.0},
          {"window_pos_y", 6.0}},
         {std::nullopt, QPointF(5, 6)}},
        {"half an old pair", {{"window_width", 640.0}}, {}},
        {"nested too deeply falls back",
         {{"window_dimensions", deeplyNested(R"("x":1,"y":2,"width":3,"height":4)")},
          {"window_width", 640.0},
          {"window_height", 480.0}},
         {QSizeF(640, 480), std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writePrefs(merged(openedBase(), c.stored));
        auto store = open();
        EXPECT_EQ(store->getWindowDimensions(), c.expected);
    }

    // The file of the last case is still in place and yields 640 by 480 through the old keys, so
    // reading back 300 by 400 proves that the object just written is the one in use.
    auto store = open();
    runTask(store->setWindowDimensions(QPointF(10, 20), QSizeF(300, 400)));
    EXPECT_EQ(readPrefs()["window_dimensions"], R"({"x":10.0,"y":20.0,"width":300.0,"height":400.0})");
    // The setter takes the position first, the struct holds the size first. The outer parentheses
    // keep the comma between the braces from splitting the macro argument.
    EXPECT_EQ(store->getWindowDimensions(), (WindowDimensions{QSizeF(300, 400), QPointF(10, 20)}));
}

TEST_F(PreferencesStoreTest, FileThatIsNotAnObjectIsMovedAsideAndTheStoreStartsFresh)
{
    // Four ways to have no usable object: text cut off in the middle, an array at the top level,
    // an empty file, and an object nested too deeply.
    for (const QByteArray& content : {QByteArray("{\"port\": 5"), QByteArray("[1, 2]"), QByteArray(),
                                      QByteArray::fromStdString(deeplyNested(R"("port":5)"))}) {
        // Shortened because the nested content would put 200,000 characters into each failure
        // message.
        SCOPED_TRACE(content.left(40).toStdString());
        // Each round starts without a folder, so exactly one file moved aside can be expected
        // below. writePrefs creates the folder again.
        QDir(folder()).removeRecursively();
        writePrefs(content);
        LogCapture log;
        auto store = open();
        EXPECT_EQ(store->getPort(), 41282);
        EXPECT_EQ(readPrefs()["version"], 3);
        const QStringList aside =
            filesIn(folder()).filter(QRegularExpression(QStringLiteral("^preferences\\.json\\.\\d{8}-\\d{6}$")));
        ASSERT_EQ(aside.size(), 1) << filesIn(folder()).join(QLatin1Char(' ')).toStdString();
        QFile kept(folder() + QLatin1Char('/') + aside.first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The content has to survive byte for byte, so that the user can still recover settings
        // from it.
        EXPECT_EQ(kept.readAll(), content);
        // The warning must give the new file name, otherwise nobody would know where the old
        // settings went.
        const bool named = std::any_of(log.records().begin(), log.records().end(), [&](const LogRecord& r) {
            return r.level == LogLevel::Warning && r.message.contains(aside.first());
        });
        EXPECT_TRUE(named);
    }
}

// A file that cannot be read is not the same as one with bad content: its settings may still be
// intact, so the open fails instead of moving it aside and starting fresh.
TEST_F(PreferencesStoreTest, UnreadableFileEndsTheOpenUntouched)
{
    // A folder where the file should be cannot be read as one, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(prefsPath()));
    // Something inside the folder, so that replacing or emptying it would be noticed.
    QFile marker(prefsPath() + QStringLiteral("/inside"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    EXPECT_THROW(open(), Error);
    EXPECT_TRUE(QFileInfo(prefsPath()).isDir());
    EXPECT_TRUE(QFileInfo::exists(prefsPath() + QStringLiteral("/inside")));
    // Neither a new preferences file nor a backup may have appeared beside it.
    EXPECT_EQ(filesIn(folder()), QStringList());
}

TEST_F(PreferencesStoreTest, BadListElementIsSkippedAndTheFileKeptBeforeItIsDropped)
{
    // Only the elements with ids "a" and "b" are good. The other four fail in different ways:
    // invalid text, a number instead of a string, an object without an id, and text nested too
    // deeply.
    const Json history =
        Json::array({R"({"id":"a"})", "not json", 5, R"({"other":1})", deeplyNested(R"("id":"c")"), R"({"id":"b"})"});
    writePrefs(merged(openedBase(), Json{{"history", history}}));
    auto store = open();
    const std::function<QString(const Json&)> decode = [](const Json& j) {
        // Throws when "id" is missing, and the list reader has to treat that as a bad element and
        // not let it end the whole read.
        return QString::fromStdString(j.at("id").get<std::string>());
    };
    LogCapture log;
    EXPECT_EQ(store->readJsonList<QString>("history", decode), (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(std::count_if(log.records().begin(), log.records().end(),
                            [](const LogRecord& r) { return r.level == LogLevel::Warning; }),
              4);

    // Other keys leave the stored list as it is.
    runTask(store->setShortenIp(true));
    // Changing another key rewrites the file, yet the bad elements are still there, so nothing was
    // lost and no backup is needed.
    EXPECT_EQ(readPrefs()["history"], history);
    EXPECT_TRUE(filesIn(folder()).filter(QStringLiteral(".bak")).isEmpty());

    // This write replaces the list and with it the four unreadable elements, so the old file has
    // to be copied first.
    runTask(store->writeJsonList("history", {Json{{"id", "a"}}}));
    EXPECT_EQ(readPrefs()["history"], Json::array({R"({"id":"a"})"}));
    const QStringList backups = filesIn(folder()).filter(QStringLiteral(".bak"));
    ASSERT_EQ(backups.size(), 1);
    const QString backupPath = folder() + QLatin1Char('/') + backups.first();
    QFile backup(backupPath);
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    const QByteArray bytes = backup.readAll();
    // The backup holds the list as it was before the write, bad elements included.
    EXPECT_EQ(Json::parse(bytes.begin(), bytes.end())["history"], history);
    // The copy contains the private key as well, so it needs the same restriction as the original.
    EXPECT_EQ(mode(backupPath), 0600);

    // Once only.
    runTask(store->writeJsonList("history", {}));
    EXPECT_EQ(filesIn(folder()).filter(QStringLiteral(".bak")).size(), 1);
}

TEST_F(PreferencesStoreTest, FileAndFolderAreOwnerOnly)
{
    auto store = open();
    EXPECT_EQ(mode(prefsPath()), 0600);
    EXPECT_EQ(mode(folder()), 0700);

    // Loosens the file to 0644 by hand, to show that the next write brings it back to 0600.
    ASSERT_TRUE(QFile::setPermissions(prefsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_EQ(mode(prefsPath()), 0644);
    runTask(store->setPort(5000));
    EXPECT_EQ(mode(prefsPath()), 0600);
}

TEST_F(PreferencesStoreTest, InterruptedWriteLeavesThePreviousFile)
{
    auto store = open();
    const Json before = readPrefs();
    // The hook runs just before the new content takes the place of the old, so throwing here
    // stands for a crash at the last moment.
    store->fileForTest().setBeforeCommitForTest([] { throw Error(QStringLiteral("power lost")); });
    EXPECT_THROW(runTask(store->setPort(5000)), Error);
    EXPECT_EQ(readPrefs(), before);
    // The value in memory must not run ahead of the file: a failed write leaves the getter at the
    // old port.
    EXPECT_EQ(store->getPort(), 41282);
    // The exact list also proves that no partly written file stays behind.
    EXPECT_EQ(filesIn(folder()), QStringList{QStringLiteral("preferences.json")});

    // An empty hook lets writes through again, and the same store object has to keep working after
    // the failure.
    store->fileForTest().setBeforeCommitForTest({});
    runTask(store->setPort(5000));
    EXPECT_EQ(store->getPort(), 5000);
}

TEST_F(PreferencesStoreTest, LocaleIsSwitchedBeforeTheKeyIsWritten)
{
    auto store = open();
    QStringList seenAtWrite;
    // Copies the calls recorded so far at the moment of the write. If the key were written first,
    // the copy would be empty.
    store->fileForTest().setBeforeCommitForTest([&] { seenAtWrite = m_locale.calls; });
    // The open has already recorded a call of its own.
    m_locale.calls.clear();
    runTask(store->setLocale(AppLocale::zhHant));
    EXPECT_EQ(seenAtWrite, QStringList{QStringLiteral("locale:zh-Hant")});
    EXPECT_EQ(readPrefs()["locale"], "zh-Hant");
    // Without a locale the key is removed, not set to null, and the store follows the device
    // instead of passing an empty locale on.
    runTask(store->setLocale(std::nullopt));
    EXPECT_EQ(m_locale.calls.last(), QStringLiteral("follow"));
    EXPECT_FALSE(readPrefs().contains("locale"));
}

TEST_F(PreferencesStoreTest, HistoryDirectoryIsBesideThePreferences)
{
    auto store = open();
    EXPECT_EQ(store->historyDirectory(), QDir::toNativeSeparators(folder() + QStringLiteral("/History")));
    EXPECT_EQ(runTask(historyDirectory()), store->historyDirectory());
    // Guards the tests themselves: the folder must lie in the temporary home and not in the real
    // one of whoever runs them.
    EXPECT_TRUE(folder().startsWith(m_home.path()));
    // Asking for the path must not create the folder.
    EXPECT_FALSE(QFileInfo::exists(store->historyDirectory()));
}

TEST_F(PreferencesStoreTest, ClearAppDataRemovesHistoryAndKeys)
{
    auto store = open();
    runTask(store->setPort(5000));
    ASSERT_TRUE(QDir().mkpath(store->historyDirectory() + QStringLiteral("/session")));
    QFile file(store->historyDirectory() + QStringLiteral("/session/a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    runTask(store->clearAppData());
    EXPECT_FALSE(QFileInfo::exists(store->historyDirectory()));
    // The preferences file stays as an empty object, it is not deleted.
    EXPECT_EQ(readPrefs(), Json::object());
    EXPECT_EQ(store->getPort(), 41282);
    // The identity is gone with the other keys, and the getter reports that by throwing instead of
    // returning an empty one.
    EXPECT_THROW(store->getSecurityContext(), Error);
}

TEST_F(PreferencesStoreTest, ClearAppDataRefusesALinkedOrForeignFolder)
{
    QTemporaryDir elsewhere;
    QFile precious(elsewhere.filePath(QStringLiteral("precious.txt")));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();

    auto store = open();
    // The history path is now a link to a folder outside the data folder. Following it while
    // deleting would destroy files that do not belong to the program.
    ASSERT_TRUE(QFile::link(elsewhere.path(), store->historyDirectory()));
    runTask(store->clearAppData());
    EXPECT_TRUE(QFileInfo::exists(precious.fileName()));
    EXPECT_TRUE(QFileInfo(store->historyDirectory()).isSymLink());
    // Refusing to delete the folder does not stop the keys from being cleared.
    EXPECT_EQ(readPrefs(), Json::object());

    EXPECT_FALSE(PreferencesStore::removeHistoryFolder(elsewhere.path(), folder()));
    EXPECT_FALSE(PreferencesStore::removeHistoryFolder(QString(), folder()));
    // Once the dots are resolved in the text, this path names the data folder itself, and deleting
    // it would take the preferences along. The last check below covers that.
    EXPECT_FALSE(PreferencesStore::removeHistoryFolder(folder() + QStringLiteral("/History/.."), folder()));
    EXPECT_TRUE(QFileInfo::exists(precious.fileName()));
    EXPECT_TRUE(QFileInfo::exists(prefsPath()));
}

TEST_F(PreferencesStoreTest, HistoryAndDevicesRoundTripAndSkipABadElement)
{
    auto store = open();
    ClipboardEntry entry;
    entry.id = QStringLiteral("e1");
    entry.text = QStringLiteral("hello");
    entry.timestamp = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
    entry.pasted = false;
    FavoriteDevice device;
    device.id = QStringLiteral("token");
    device.fingerprint = QString(40, QLatin1Char('a'));
    device.ip = QStringLiteral("192.168.1.20");
    device.port = 41282;
    device.alias = QStringLiteral("Phone");
    device.deviceType = DeviceType::android;
    device.pairId = QStringLiteral("peer-token");

    // The same entry twice, because the list must keep duplicates and not merge them by id.
    runTask(store->setHistory({entry, entry}));
    runTask(store->setFavoriteDevices({device}));
    EXPECT_EQ(store->getHistory(), (std::vector<ClipboardEntry>{entry, entry}));
    EXPECT_EQ(store->getFavoriteDevices(), std::vector<FavoriteDevice>{device});
    EXPECT_EQ(readPrefs()["devices"][0], jsonText(device.toJson()).toStdString());

    // A hand-broken element among good ones.
    Json stored = readPrefs();
    // The good device is at index 0, this one lands at 1 and the next at 2, which is why the
    // warning is expected to name element 1.
    stored["devices"].push_back("{\"id\": 1");
    stored["devices"].push_back(jsonText(device.toJson()).toStdString());
    writePrefs(stored);
    auto reopened = open();
    LogCapture log;
    EXPECT_EQ(reopened->getFavoriteDevices(), (std::vector<FavoriteDevice>{device, device}));
    EXPECT_TRUE(log.messages().join(QLatin1Char('\n')).contains(QStringLiteral("element 1 of \"devices\"")));
    // Damage in one list has no effect on the other.
    EXPECT_EQ(reopened->getHistory().size(), 2u);
}

// Clearing the data leaves the store object alive in a running app. From then on its setters fall
// into two groups, those that finish without storing and those that throw, and neither may bring
// old data back into the emptied file.
TEST_F(PreferencesStoreTest, AfterAResetNothingIsWrittenUntilTheNextStart)
{
    ClipboardEntry entry;
    entry.id = QStringLiteral("e1");
    entry.text = QStringLiteral("hello");
    entry.textFile = QStringLiteral("session/a.txt");
    entry.timestamp = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
    FavoriteDevice device;
    device.id = QStringLiteral("token");
    device.fingerprint = QString(40, QLatin1Char('a'));
    device.ip = QStringLiteral("192.168.1.20");
    device.port = 41282;
    device.alias = QStringLiteral("Phone");

    auto store = open();
    runTask(store->setFavoriteDevices({device}));
    runTask(store->setHistory({entry}));
    runTask(store->clearAppData());
    // Taken after the reset, so that only calls made by the setters below can change it.
    const QStringList localeCalls = m_locale.calls;

    LogCapture log;
    // What the running app records of its own work completes, so that work goes on; nothing is stored.
    runTask(store->setFavoriteDevices({device, device}));
    runTask(store->setHistory({entry}));
    runTask(store->setWindowDimensions(QPointF(10, 20), QSizeF(300, 400)));
    runTask(store->setDeviceName(QStringLiteral("Renamed")));
    runTask(store->setPort(5000));
    // A settings change fails, so it cannot look saved; the language is not switched either.
    const std::vector<std::pair<const char*, std::function<QCoro::Task<>()>>> changes{
        {"shorten_ip", [&] { return store->setShortenIp(true); }},
        {"theme_mode", [&] { return store->setThemeMode(ThemeMode::dark); }},
        {"primary_color", [&] { return store->setPrimaryColor(std::nullopt); }},
        {"locale", [&] { return store->setLocale(AppLocale::de); }},
        {"welcome_completed", [&] { return store->setWelcomeCompleted(); }},
    };
    // The task is created inside the check, so a setter that throws at once and one that fails
    // while running both count.
    for (const auto& [key, change] : changes) {
        SCOPED_TRACE(key);
        EXPECT_THROW(runTask(change()), Error);
    }
    // A locale change normally reaches the applier before the file is written, so the refusal has
    // to come even earlier.
    EXPECT_EQ(m_locale.calls, localeCalls);

    EXPECT_EQ(readPrefs(), Json::object());
    EXPECT_TRUE(store->getFavoriteDevices().empty());
    EXPECT_TRUE(store->getHistory().empty());
    EXPECT_EQ(store->getWindowDimensions(), WindowDimensions{});
    EXPECT_EQ(store->getPort(), 41282);
    // Ten setters were turned down above, but the log may mention the reset only once.
    EXPECT_EQ(log.messages().filter(QStringLiteral("reset")).size(), 1) << log.printed().toStdString();

    // The next start creates a new identity and writes normally again.
    m_nextContext =
        StoredSecurityContext{QStringLiteral("new-key"), QStringLiteral("new-cert"), QStringLiteral("new-fingerprint")};
    // The first open of this test has already counted one context.
    m_contextsCreated = 0;
    auto next = open();
    EXPECT_EQ(m_contextsCreated, 1);
    EXPECT_EQ(readPrefs()["fingerprint"], "new-fingerprint");
    // After a reset the user sees the welcome again, unlike an older installation that merely
    // lacks the flag.
    EXPECT_EQ(readPrefs()["welcome_completed"], false);
    runTask(next->setFavoriteDevices({device}));
    runTask(next->setShortenIp(true));
    EXPECT_EQ(readPrefs()["devices"][0], jsonText(device.toJson()).toStdString());
    EXPECT_EQ(readPrefs()["shorten_ip"], true);
}
