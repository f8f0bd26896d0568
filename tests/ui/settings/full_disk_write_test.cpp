/*
 * Checks what happens when a write that replaces a file meets a full file system. The tests build
 * their old state while there is room, read the file's bytes and the folder's names, call fill to
 * use up the space and only then make the write. Afterwards the old bytes and names must still be
 * there, and the system's text for ENOSPC must reach whoever is told. The later two tests also
 * call drain to get the space back, one to reopen the store as after a restart, the other to see
 * that the next history change is written in full.
 */
#include "../../core/store/store_test_support.h"
#include "settings_fixture.h"

#include "core/clipboard/clipboard_history_notifier.h"
#include "core/store/app_settings_notifier.h"
#include "desktop/platform/auto_start_helper.h"
#include "full_filesystem.h"
#include "log_capture.h"

#include <QDir>
#include <QFile>
#include <cstring>

namespace loomtide::test {
namespace {

class FullDiskWriteTest : public SettingsFixture, public ::testing::Test {};

// Gives a marker in place of bytes when the file cannot be opened, so that absent before and
// absent after compare equal. An empty file left by a failed write gives no bytes at all and so
// differs from the marker.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Makes the folder first, as QFile does not create missing folders. The ASSERT macros return from
// this helper only, so a caller runs on after a failure here.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// What the folder holds apart from the filler: a temporary file left behind would show here.
QStringList namesIn(const QString& folder)
{
    // Sorting by name makes two listings comparable with ==.
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// Each letter is one byte in the file, so the size is a lower bound for what storing the entry
// needs. The other fields are fixed, so two calls with the same size give equal entries.
ClipboardEntry longEntry(int size)
{
    ClipboardEntry entry;
    entry.id = QStringLiteral("big");
    entry.text = QString(size, QLatin1Char('x'));
    entry.timestamp = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    entry.pasted = true;
    return entry;
}

// Every write that replaces a file, on a file system that is full: the caller hears the system's
// reason, the old file keeps every byte and no temporary file stays. Small writes matter most:
// Qt keeps them in its buffer, where a full disk went unnoticed.
TEST_F(FullDiskWriteTest, AWriteThatDoesNotFitKeepsTheOldFileAndSaysWhy)
{
    // A machine that cannot provide such a file system skips the test and says why, instead of
    // failing it.
    if (const QString reason = FullFilesystem::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    // Asked from the system at run time, so the comparison holds whatever wording or language
    // strerror uses here.
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));

    // One writer under test. Both functions get the root of the row's own file system: prepare
    // runs while there is space, write after the disk was filled.
    struct Row {
        const char* name;
        QString file; // relative to the file system's root
        // Bytes that stay free for the write. They must be fewer than the write needs, or it would
        // succeed and the row would prove nothing.
        qint64 leaveFree;
        // Makes the old state (before the file system fills up).
        std::function<void(const QString& root)> prepare;
        // The write; gives what the user or the log was told.
        std::function<QString(const QString& root)> write;
    };
    // Opened by a row's prepare and used by its write, so it lives outside both. It stays null in
    // the rows that do not open a store.
    std::unique_ptr<PreferencesStore> store;
    FakeLocaleApplier locale;
    auto openStore = [&](const QString& root) {
        PreferencesStore::OpenOptions options;
        options.folder = root + QStringLiteral("/data");
        options.createContext = [] { return testIdentity(); };
        options.computerName = [] { return QStringLiteral("desk"); };
        store = runTask(PreferencesStore::open(locale, options));
    };
    const QString exe = QStringLiteral("/opt/loomtide/loomtide");

    const std::vector<Row> rows = {
        {"preferences, a write Qt would buffer", QStringLiteral("data/preferences.json"), 4096,
         [&](const QString& root) { openStore(root); },
         [&](const QString&) {
             // 10'000 letters cannot fit into the 4096 bytes left. The error has to come out of
             // the task, or said stays empty and the check for the system's reason fails.
             QString said;
             try {
                 runTask(store->setHistory({longEntry(10'000)}));
             } catch (const Error& e) {
                 said = e.message();
             }
             // What the app holds is what the file holds.
             EXPECT_TRUE(store->getHistory().empty());
             return said;
         }},
        {"preferences, a write larger than the free space", QStringLiteral("data/preferences.json"), 4096,
         [&](const QString& root) { openStore(root); },
         [&](const QString&) {
             // The same 4096 free bytes, now against 60'000 letters.
             QString said;
             try {
                 runTask(store->setHistory({longEntry(60'000)}));
             } catch (const Error& e) {
                 said = e.message();
             }
             EXPECT_TRUE(store->getHistory().empty());
             return said;
         }},
        {"autostart entry", QStringLiteral("autostart/Loomtide.desktop"), 0,
         [&](const QString& root) { QDir().mkpath(root + QStringLiteral("/autostart")); },
         [&](const QString& root) {
             // The helper answers false instead of throwing, so its reason can only be read from
             // the log. The capture has to exist before setEnabled runs. The row's prepare made
             // just the folder, so the file is absent before and has to be absent after.
             XdgAutoStartHelper helper(root, QStringLiteral("Loomtide"), exe);
             LogCapture capture(LogLevel::Warning);
             EXPECT_FALSE(runTask(helper.setEnabled(true)));
             return capture.printed();
         }},
        {"language file", QStringLiteral("saved/translation.json"), 4096,
         [&](const QString& root) {
             // These 20 bytes must still be the file's whole content after the failed save.
             writeBytes(root + QStringLiteral("/saved/translation.json"), "an older translation");
         },
         [&](const QString& root) {
             LanguageDialogModel dialog(container->settings(), LocaleSettings::instance(), ui,
                                        {nullptr, [root](QString) -> QCoro::Task<std::optional<QString>> {
                                             // Plays the user's choice in the save dialog: the
                                             // file that prepare wrote, on the full disk.
                                             co_return root + QStringLiteral("/saved/translation.json");
                                         }});
             ui.clearCalls();
             runTask(dialog.saveTranslationFileAwaited());
             // This dialog tells its errors to the user as snack bars. The calls were cleared just
             // before the save, so the texts gathered here come from it alone.
             QStringList shown;
             for (const auto& call : ui.callsNamed(QStringLiteral("showErrorSnackBar")))
                 shown << call.args.value(0);
             return shown.join(QLatin1Char('\n'));
         }},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new file system for each row, so neither the filler nor the files of one row can
        // change the result of the next.
        FullFilesystem disk;
        ASSERT_TRUE(disk.isReady());
        row.prepare(disk.root());
        const QString path = disk.filePath(row.file);
        const QString folder = QFileInfo(path).absolutePath();
        const QByteArray before = bytesOf(path);
        const QStringList namesBefore = namesIn(folder);
        // Has to come after prepare, which needs space of its own, and after the old bytes and
        // names were read for comparison.
        ASSERT_TRUE(disk.fill(row.leaveFree));

        const QString said = row.write(disk.root());

        EXPECT_TRUE(said.contains(noSpace)) << said.toStdString();
        // Qt reports this text when a device has no error set, which would mean that the real
        // cause was lost on the way.
        EXPECT_FALSE(said.contains(QStringLiteral("Unknown error"))) << said.toStdString();
        EXPECT_EQ(bytesOf(path), before);
        EXPECT_EQ(namesIn(folder), namesBefore);
        // The store is declared outside the loop while the disk ends with this round, so the store
        // has to go first.
        store.reset();
    }
}

// After a failed write and a restart with space again, the store is the one it was: the same
// identity, the same history, no welcome pages.
TEST_F(FullDiskWriteTest, AStoreThatCouldNotWriteOpensAsItWas)
{
    if (const QString reason = FullFilesystem::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    FullFilesystem disk;
    ASSERT_TRUE(disk.isReady());
    FakeLocaleApplier locale;
    PreferencesStore::OpenOptions options;
    options.folder = disk.filePath(QStringLiteral("data"));
    options.createContext = [] { return testIdentity(); };
    options.computerName = [] { return QStringLiteral("desk"); };
    {
        // The inner block ends this store's life while the disk is still full, which plays the
        // part of quitting the app. What is reopened below is therefore what the file held after
        // the failed write.
        auto store = runTask(PreferencesStore::open(locale, options));
        runTask(store->setHistory({longEntry(100)}));
        runTask(store->setWelcomeCompleted());
        ASSERT_TRUE(disk.fill(4096));
        // About 12'100 letters against 4096 free bytes. The list in memory must not run ahead of
        // the file, so it still has the one entry stored before.
        EXPECT_THROW(runTask(store->setHistory({longEntry(12'000), longEntry(100)})), Error);
        EXPECT_EQ(store->getHistory().size(), 1u);
    }
    disk.drain();
    auto reopened = runTask(PreferencesStore::open(locale, options));
    EXPECT_EQ(reopened->getSecurityContext().certificateHash, testIdentity().certificateHash);
    EXPECT_TRUE(reopened->isWelcomeCompleted());
    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(reopened->getHistory().size(), 1u);
    EXPECT_EQ(reopened->getHistory().front().text->size(), 100);
}

// A history change that cannot be stored leaves everything as it was: the file byte for byte, the
// pieces the store writes the file from, the history's list; the next change after space came back
// writes the file as the whole list written out would.
TEST_F(FullDiskWriteTest, AHistoryChangeThatDoesNotFitLeavesTheStoredPiecesAndTheFileAsTheyWere)
{
    if (const QString reason = FullFilesystem::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    // An entry with a picture and a sender, so that the rows below can remove it by id or by
    // fingerprint and can forget its file.
    auto withFile = [](const char* id, const char* image) {
        ClipboardEntry entry = longEntry(20'000);
        entry.id = QString::fromLatin1(id);
        entry.imageFile = QString::fromLatin1(image);
        entry.fingerprint = QStringLiteral("peer");
        return entry;
    };
    struct Row {
        const char* name;
        std::function<QCoro::Task<>(ClipboardHistoryNotifier&)> change;
    };
    // Changes that shorten the list have to fail too, because the file is replaced as a whole and
    // the new one needs room beside the old. Removing "b", for example, still means writing the
    // 20'000 letters of "a" again.
    const std::vector<Row> rows = {
        {"add", [](ClipboardHistoryNotifier& h) { return h.add(longEntry(30'000)); }},
        {"remove", [](ClipboardHistoryNotifier& h) { return h.remove(QStringLiteral("b")); }},
        {"remove a sender's",
         [](ClipboardHistoryNotifier& h) {
             return h.removeWhere([](const ClipboardEntry& e) { return e.fingerprint == QStringLiteral("peer"); });
         }},
        {"forget a file",
         [](ClipboardHistoryNotifier& h) { return h.forgetFile(QStringLiteral("a"), QStringLiteral("IMG_a.png")); }},
        {"clear", [](ClipboardHistoryNotifier& h) { return h.clear(); }},
    };
    FakeLocaleApplier locale;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FullFilesystem disk;
        ASSERT_TRUE(disk.isReady());
        PreferencesStore::OpenOptions options;
        options.folder = disk.filePath(QStringLiteral("data"));
        options.createContext = [] { return testIdentity(); };
        options.computerName = [] { return QStringLiteral("desk"); };
        auto store = runTask(PreferencesStore::open(locale, options));
        AppSettingsNotifier settings(*store);
        ClipboardHistoryNotifier history(*store, settings);
        runTask(history.add(withFile("a", "IMG_a.png")));
        runTask(history.add(withFile("b", "IMG_b.png")));
        runTask(history.add(longEntry(100)));
        // A real file for entry "b". A removal that deleted the picture before the list was stored
        // would show here.
        writeBytes(store->historyDirectory() + QStringLiteral("/IMG_b.png"), "png");

        const QString path = store->filePath();
        const QByteArray before = bytesOf(path);
        const std::vector<ClipboardEntry> entries = history.state();
        // Holding the pointer keeps the old list alive, so its address cannot be given to a new
        // one. The copy on the next line catches a change made inside the same list.
        const auto pieces = *store->documentForTest().list("history");
        const std::vector<PreferencesDocument::Piece> piecesBefore = *pieces;
        ASSERT_TRUE(disk.fill(0));

        QString said;
        try {
            runTask(row.change(history));
        } catch (const Error& e) {
            said = e.message();
        }
        EXPECT_TRUE(said.contains(noSpace)) << said.toStdString();
        EXPECT_EQ(bytesOf(path), before);
        EXPECT_EQ(namesIn(QFileInfo(path).absolutePath()), QStringList{QStringLiteral("preferences.json")});
        EXPECT_EQ(history.state(), entries);
        // Entry "b" is still in the history after the failure and still names this picture.
        EXPECT_TRUE(QFile::exists(store->historyDirectory() + QStringLiteral("/IMG_b.png")));
        const auto piecesAfter = *store->documentForTest().list("history");
        EXPECT_EQ(piecesAfter.get(), pieces.get());
        EXPECT_EQ(*piecesAfter, piecesBefore);
        EXPECT_EQ(store->getHistory(), entries);

        // With space again, the next change writes what the whole list written out gives.
        disk.drain();
        runTask(history.add(longEntry(50)));
        const QByteArray bytes = bytesOf(path);
        Json object = Json::parse(bytes.begin(), bytes.end());
        Json list = Json::array();
        // The file holds each entry as a string of JSON text, not as a nested object, so the
        // expected list is built the same way.
        for (const ClipboardEntry& entry : history.state())
            list.push_back(jsonText(entry.toJson()).toStdString());
        // The three entries from before plus the new one: the change that failed must not turn up
        // late.
        ASSERT_EQ(list.size(), entries.size() + 1);
        object["history"] = std::move(list);
        // Only the history was replaced in the parsed file. Equal bytes therefore mean that the
        // store's pieces join up to exactly what one dump of the whole object gives, with its
        // two-space indent and its escaping.
        EXPECT_EQ(bytes, QByteArray::fromStdString(object.dump(2, ' ', false, Json::error_handler_t::replace)));
    }
}

} // namespace
} // namespace loomtide::test
