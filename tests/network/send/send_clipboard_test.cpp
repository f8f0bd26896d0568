/*
 * Pushes clipboards from a laptop's notifier to a desk's real server on loopback and compares both
 * ends: snack bars, logs, history entries and files on disk. The fixture owns both devices; push
 * runs one send to its end and then waits for the laptop's history, while received waits for the
 * desk to apply it. Cancellation tests start a large push in the background with startBigPush and
 * step in during its upload. The closing tests check worker counts, chunk sizes and rechunking
 * without a network.
 */
#include "../http/http_test_fixture.h"
#include "../server/server_fixture.h"

#include "fake_time_source.h"
#include "log_capture.h"
#include "network/client/peer_http_clients.h"
#include "network/send/send_sessions_notifier.h"
#include "network/send/upload_plan.h"
#include "network/transfer/part_file_names.h"
#include "network/transfer/upload_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;

namespace {

// The sender as the receiver knows it.
FavoriteDevice pairedLaptop()
{
    FavoriteDevice favorite;
    // Mirrors deskFavorite: this id is the pairId the laptop presents, and this pairId is the id
    // the laptop gave the desk. If they stop matching, pushes are refused as not paired.
    favorite.id = "issued-to-laptop";
    favorite.fingerprint = identity(1).certificateHash;
    favorite.ip = "127.0.0.1";
    favorite.port = 1;
    favorite.alias = "Laptop";
    favorite.deviceType = DeviceType::windows;
    favorite.pairId = "issued-by-laptop";
    return favorite;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A marker instead of an empty result, so a file that cannot be opened is not mistaken for an
    // empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The laptop pushing to the desk's real server on 127.0.0.1.
class SendClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(desk.start()); }

    Device deskDevice(std::optional<int> port = std::nullopt) const
    {
        return Device{"127.0.0.1", port.value_or(desk.port()), desk.own.certificateHash, "Desk",
                      "Linux",     DeviceType::linux};
    }
    // The pairId can be replaced to make the desk see a sender it does not know.
    FavoriteDevice deskFavorite(std::optional<QString> pairId = QStringLiteral("issued-to-laptop")) const
    {
        FavoriteDevice favorite;
        favorite.id = "issued-by-laptop";
        favorite.fingerprint = desk.own.certificateHash;
        favorite.ip = "127.0.0.1";
        favorite.port = desk.port();
        favorite.alias = "Desk";
        favorite.editedAlias = "My desk";
        favorite.deviceType = DeviceType::linux;
        favorite.pairId = pairId;
        return favorite;
    }
    void push(ClipboardState clipboard, std::optional<int> port = std::nullopt,
              std::optional<QString> pairId = QStringLiteral("issued-to-laptop"))
    {
        // The favorite always names the desk's real port; an override goes into the device alone.
        runTask(sessions.sendClipboard(std::move(clipboard), deskFavorite(pairId), deskDevice(port)));
        // A session has to leave the map when its push ends, whatever the outcome was.
        EXPECT_TRUE(sessions.state().empty());
        settleHistory();
    }
    // Waits until every history change queued so far has been written.
    void settleHistory()
    {
        // The history runs its changes one after another, so an empty one finishes after those
        // queued before it.
        runTask(history.runSerialized([]() -> QCoro::Task<> { co_return; }));
    }
    QStringList snackBars() const
    {
        QStringList out;
        for (const auto& c : ui.calls())
            if (c.name.endsWith("SnackBar")) out << c.name.left(c.name.size() - 8) + ": " + c.args.value(0);
        return out;
    }
    QString sentDir() const { return store->historyDirectory(); }
    QString deskDir() const { return desk.store->historyDirectory(); }
    // The desk's newest history entry, once the push has been applied there.
    ClipboardEntry received()
    {
        // The wait ends as soon as any entry exists. After an earlier push that may be the old
        // entry, so tests that read a second one clear the desk's history first.
        EXPECT_TRUE(waitUntil([&] { return !desk.history.state().empty(); }));
        // An empty entry after a timeout lets the caller's checks fail instead of reading the
        // front of an empty list.
        return desk.history.state().empty() ? ClipboardEntry{} : desk.history.state().front();
    }
    ClipboardEntry sent() const { return history.state().empty() ? ClipboardEntry{} : history.state().front(); }
    QStringList logLines() const
    {
        QStringList lines;
        for (const auto& entry : log.state())
            lines << entry.log;
        return lines;
    }

    FakeTimeSource time;
    // Where the pushes write their history files, when not the store's folder.
    std::optional<QString> historyFolder;
    // The desk runs on the system clock and already knows the laptop. Only the laptop's side uses
    // the fake time, so advancing it moves the laptop's delays alone.
    ServerFixture desk{identity(0), systemTime(), {pairedLaptop()}};
    RecordingUiServices ui;
    NetworkLogNotifier log{time};
    // Stands before the store so that the folder is removed after the store is gone.
    QTemporaryDir dataDir;
    NoLocaleChanges locale;
    std::unique_ptr<PreferencesStore> store = openStore(locale, dataDir.path(), identity(1));
    AppSettingsNotifier appSettings{*store};
    ClipboardHistoryNotifier history{*store, appSettings};
    TransferProgressNotifier progress;
    // Read through a callback, so a test can change an option between two pushes without
    // rebuilding the notifier.
    SettingsState settings;
    FavoritesNotifier favorites{{}, [](std::vector<FavoriteDevice>) -> QCoro::Task<> { co_return; }};
    SilentDiscovery silentDiscovery;
    NoActiveSendSessions noSendSessions;
    RecordingNearbyDevices nearby{NearbyDevicesServices{time, log, silentDiscovery, favorites, noSendSessions,
                                                        [] { return std::optional<ServerState>(); }}};
    PeerFingerprintRegistry registry{time};
    PeerHttpClients clients = createPeerHttpClients(identity(1), registry, time);
    // The callbacks reach the fixture through this, including members declared further down such
    // as expectedCopies and editor, so they may run only after the whole fixture is built.
    SendSessionsNotifier sessions{
        SendSessionsServices{
            ui, log, favorites, nearby, registry, clients.longClient,
            [] { return Device{"-", 50123, identity(1).certificateHash, "Laptop", "Windows", DeviceType::windows}; }},
        SendClipboardServices{time, history, progress, [this] { return settings; },
                              [this] { return historyFolder.value_or(store->historyDirectory()); }, clients.shortClient,
                              clients.uploadClient, true, [] { return std::optional<ServerState>(); },
                              [this](const QString& copyId) { expectedCopies << copyId; }, [] {},
                              [this](ScreenRef context) { startDetached(editor.editClipboardText(context), "edit"); }}};
    QStringList expectedCopies;
    // The laptop's own clipboard, for the empty clipboard's action.
    MemoryClipboardAccess ownClipboard;
    EnglishMessageTexts ownTexts;
    SystemClipboard editor{ownClipboard, ui, ownTexts};

    // Starts a push of a big image and waits until its upload runs on the desk; gives the session id.
    QString startBigPush(std::shared_ptr<bool> done)
    {
        // 48 MiB makes the upload last long enough for the test to act while it is running.
        const QByteArray tiff = QByteArray("II*\0") + QByteArray(48 * 1024 * 1024, 't');
        // Clipboard, favorite, device and flag are parameters and so live in the coroutine's frame
        // after this function returns. The notifier is held by reference, which is why callers
        // wait for the flag before they finish.
        startDetached(
            [](SendSessionsNotifier& s, ClipboardState c, FavoriteDevice f, Device d,
               std::shared_ptr<bool> flag) -> QCoro::Task<> {
                co_await s.sendClipboard(std::move(c), std::move(f), std::move(d));
                *flag = true;
            }(sessions, ClipboardState{{}, {}, tiff, ClipboardImageFormat::tiff, {}}, deskFavorite(), deskDevice(),
                                           done),
            QStringLiteral("big push"));
        // Waiting for the desk's file status, rather than for the laptop's session, proves that
        // the transfer has really begun at the receiving end.
        EXPECT_TRUE(waitUntil([&] {
            const auto state = desk.server.state();
            return state && state->session && !state->session->files.empty() &&
                   state->session->files.begin()->second.status == FileStatus::sending;
        }));
        // Empty when the push is already over; callers assert on that before they use the id.
        return sessions.state().empty() ? QString() : sessions.state().begin()->first;
    }
    QStringList temporaryFiles() const
    {
        // QDir skips names starting with a dot unless Hidden is given, and a leftover of that kind
        // must not go unnoticed.
        return QDir(deskDir()).entryList({"*.uploading"}, QDir::Files | QDir::Hidden);
    }
};

// Each line mixes one-, two- and four-byte UTF-8 characters, so a byte count taken from QString
// units, or a character broken between two pieces, would show in the comparison.
TEST_F(SendClipboardTest, ALongTextArrivesByteForByte)
{
    QString text;
    for (int i = 0; i < 4000; ++i)
        text += QStringLiteral("line %1 \u00e9\U0001F600\n").arg(i);
    push(ClipboardState{text, {}, {}, {}, {}});

    const ClipboardEntry mine = sent();
    ASSERT_TRUE(mine.textFile);
    EXPECT_TRUE(mine.textFile->startsWith("TXT_"));
    EXPECT_EQ(readAll(sentDir() + "/" + *mine.textFile), text.toUtf8());
    EXPECT_EQ(mine.text->size(), 512);
    const ClipboardEntry theirs = received();
    ASSERT_TRUE(theirs.textFile);
    EXPECT_EQ(readAll(deskDir() + "/" + *theirs.textFile), text.toUtf8());
    EXPECT_TRUE(logLines().contains("[TCP] Uploading finished successfully"));
    EXPECT_EQ(snackBars(), QStringList{"showInfo: \u2068Desk\u2069: Pasted to clipboard"})
        << snackBars().join("|").toStdString();
}

TEST_F(SendClipboardTest, AWatcherSeesEveryChangeOfAPushUpToItsEnd)
{
    // One timeline of the session map and of the byte progress, as a device card would watch them.
    std::vector<SendSessionsNotifier::Sessions> seen;
    QStringList timeline;
    // Connected before the push so that the first state is seen too.
    QObject::connect(&sessions, &StateNotifierBase::changed, [&] {
        // Keeps a copy of the whole map, not just the printed line, so the final loop also notices
        // a repeated signal whose state did not change.
        seen.push_back(sessions.state());
        if (sessions.state().empty()) {
            timeline << "removed";
            return;
        }
        const SendSessionState& s = sessions.state().begin()->second;
        // Keeps what follows the last dot of the status name. With the file and the flags added,
        // "sending queue+token remote" means a sending session, one queued file that has its
        // token, and a known remote session id.
        QString line = toString(s.status).section(u'.', -1);
        for (const auto& [id, file] : s.files)
            line += " " + toString(file.status).section(u'.', -1) + (file.token ? "+token" : "");
        if (s.remoteSessionId) line += " remote";
        if (s.startTime) line += " started";
        if (s.endTime) line += " ended";
        timeline << line;
    });
    // Only the full fraction is recorded, because the number of steps before it depends on how the
    // bytes happen to be split.
    QObject::connect(&progress, &StateNotifierBase::changed, [&] {
        for (const auto& files : progress.progress())
            for (double fraction : files)
                if (fraction == 1.0) timeline << "progress 1";
    });

    push(ClipboardState{QString(3000, 'w'), {}, {}, {}, {}});
    // The order is part of the contract: the remote id shows before the file's token, progress
    // reaches 1 while the file still counts as sending, and the end time is visible for one signal
    // before the session goes.
    EXPECT_EQ(timeline, (QStringList{"waiting", "sending queue", "sending queue remote", "sending queue+token remote",
                                     "sending queue+token remote started", "sending sending+token remote started",
                                     "progress 1", "sending finished+token remote started",
                                     "sending finished+token remote started ended", "removed"}))
        << timeline.join(" | ").toStdString();
    // Each signal carries a change.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_NE(seen[i], seen[i - 1]) << i;
}

// 1024 units is the last length that stays inline, so neither entry needs a file.
TEST_F(SendClipboardTest, InlineUpTo1024Characters)
{
    push(ClipboardState{QString(1024, 'a'), {}, {}, {}, {}});
    EXPECT_EQ(sent().text, QString(1024, 'a'));
    EXPECT_FALSE(sent().textFile);
    EXPECT_EQ(received().text, QString(1024, 'a'));
    // The text file's prefix is searched for, so other files in the folder would not disturb the
    // check.
    EXPECT_EQ(QDir(sentDir()).entryList(QDir::Files).filter("TXT_"), QStringList());
}

TEST_F(SendClipboardTest, ImageWinsOverText)
{
    const QByteArray gif = QByteArray("GIF89a") + QByteArray(3000, 'x');
    push(ClipboardState{QStringLiteral("ignored"), {}, gif, ClipboardImageFormat::gif, {}});
    ASSERT_TRUE(sent().imageFile);
    // The text beside the image must vanish from the sender's entry as well as from the desk's.
    EXPECT_FALSE(sent().text);
    EXPECT_TRUE(sent().imageFile->endsWith(".gif"));
    const ClipboardEntry theirs = received();
    ASSERT_TRUE(theirs.imageFile);
    EXPECT_FALSE(theirs.text);
    EXPECT_EQ(readAll(deskDir() + "/" + *theirs.imageFile), gif);
}

TEST_F(SendClipboardTest, ALargeImageIsSentAndKeptByteForByte)
{
    // Over three pieces of the history write, the last one short.
    QByteArray tiff = QByteArray("II*") + QByteArray(3 * 1024 * 1024 + 517, Qt::Uninitialized);
    // Starts behind the three header bytes. The values repeat every 251 bytes, and 1 MiB leaves a
    // remainder of 149 when divided by 251, so neighbouring 1 MiB pieces differ and a swapped or
    // repeated one is caught.
    for (qsizetype i = 3; i < tiff.size(); ++i)
        tiff[i] = static_cast<char>((i * 7) % 251);
    // Built from pointer and length, which copies the bytes. An ordinary copy would share the
    // buffer, and the last check could then compare the image with itself.
    const QByteArray original(tiff.constData(), tiff.size());
    push(ClipboardState{{}, {}, tiff, ClipboardImageFormat::tiff, {}});

    const ClipboardEntry mine = sent();
    ASSERT_TRUE(mine.imageFile);
    EXPECT_TRUE(mine.imageFile->endsWith(".tiff"));
    EXPECT_EQ(readAll(sentDir() + "/" + *mine.imageFile), original);
    const ClipboardEntry theirs = received();
    ASSERT_TRUE(theirs.imageFile);
    EXPECT_EQ(readAll(deskDir() + "/" + *theirs.imageFile), original);
    // The clipboard's bytes are untouched.
    EXPECT_EQ(tiff, original);
}

TEST_F(SendClipboardTest, LongHtmlTravelsAsAFileOnlyWhileFormattingIsPreserved)
{
    const QString html = "<p>" + QString(5000, 'h') + "</p>";
    // The desk has its own formatting setting, so it is switched on at both ends for the HTML to
    // travel and be kept.
    runTask(desk.appSettings.setPreserveFormatting(true));
    settings.preserveFormatting = true;
    push(ClipboardState{QStringLiteral("short"), html, {}, {}, {}});
    ASSERT_TRUE(sent().htmlFile);
    EXPECT_TRUE(sent().htmlFile->startsWith("HTML_"));
    EXPECT_TRUE(sent().htmlFile->endsWith(".txt"));
    // HTML is stored either inline or as a file, so the inline field stays empty next to a file
    // name.
    EXPECT_FALSE(sent().html);
    const ClipboardEntry theirs = received();
    ASSERT_TRUE(theirs.htmlFile);
    EXPECT_EQ(readAll(deskDir() + "/" + *theirs.htmlFile), html.toUtf8());

    // Only the sender's setting changes here; that alone keeps the HTML out of the entry.
    settings.preserveFormatting = false;
    push(ClipboardState{QStringLiteral("second"), html, {}, {}, {}});
    EXPECT_EQ(sent().text, "second");
    EXPECT_FALSE(sent().htmlFile);
    EXPECT_FALSE(sent().html);
}

TEST_F(SendClipboardTest, WithoutHistoryTheWrittenFilesAreDeleted)
{
    // The setting concerns the laptop alone; the desk still records what it receives, as the last
    // check shows.
    settings.saveHistory = false;
    push(ClipboardState{QString(3000, 'z'), {}, {}, {}, {}});
    EXPECT_TRUE(history.state().empty());
    // A text of 3000 characters is written to the folder for the push, so an empty folder
    // afterwards means the file was removed again.
    EXPECT_EQ(QDir(sentDir()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(received().text->size(), 512);
}

TEST_F(SendClipboardTest, AFailedHistoryWriteStillSendsEverythingAndNamesNoFile)
{
    // Permission bits do not stop root, so the folder is one nobody can create: its parent is a file.
    QFile blocker(dataDir.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A path below a regular file cannot be created by any user, so every write into this folder
    // fails.
    historyFolder = blocker.fileName() + "/history";
    LogCapture logs;

    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("line %1 \u00e9\U0001F600\n").arg(i);
    push(ClipboardState{text, {}, {}, {}, {}});
    EXPECT_FALSE(sent().textFile);
    // The preview comes from the clipboard in memory and survives the failed write; only the file
    // name is missing.
    EXPECT_EQ(sent().text->size(), 512);
    const ClipboardEntry theirs = received();
    ASSERT_TRUE(theirs.textFile);
    EXPECT_EQ(readAll(deskDir() + "/" + *theirs.textFile), text.toUtf8());

    // The image's write ends after its entry was stored: the entry is corrected then.
    runTask(desk.history.clear());
    const QByteArray gif = QByteArray("GIF89a") + QByteArray(3000, 'x');
    push(ClipboardState{{}, {}, gif, ClipboardImageFormat::gif, {}});
    // Both pushes are in the history: a failed file write costs the file, not the entry.
    ASSERT_EQ(history.state().size(), 2u);
    EXPECT_FALSE(sent().imageFile);
    EXPECT_EQ(store->getHistory().front().imageFile, std::nullopt); // persisted so too
    const ClipboardEntry image = received();
    ASSERT_TRUE(image.imageFile);
    EXPECT_EQ(readAll(deskDir() + "/" + *image.imageFile), gif);

    EXPECT_FALSE(QFileInfo::exists(*historyFolder));
    // One message for the text and one for the image, so neither failure is silent or reported
    // twice.
    EXPECT_EQ(logs.messages().filter("Could not write the history file").size(), 2) << logs.printed().toStdString();
    EXPECT_TRUE(logLines().contains("[TCP] Uploading finished successfully"));
}

TEST_F(SendClipboardTest, APushEndsWhenThePeerAnsweredAndItsEntryFollowsOnceWritten)
{
    // The preferences write of the entry is held until the push has ended.
    QSemaphore entered;
    // Holds the write back until the test releases it.
    QSemaphore gate;
    // The hook blocks the thread it runs on, so the write has to happen off the test's thread.
    // Announcing its arrival first lets the test know the write is under way, and the time limit
    // keeps a failed test from hanging for good.
    store->fileForTest().setBeforeCommitForTest([&] {
        entered.release();
        gate.tryAcquire(1, 30'000);
    });
    // Calls the notifier directly instead of push, whose wait for the history could not finish
    // while the gate is closed.
    runTask(
        sessions.sendClipboard(ClipboardState{QStringLiteral("quick"), {}, {}, {}, {}}, deskFavorite(), deskDevice()));
    EXPECT_EQ(received().text, "quick");
    EXPECT_EQ(snackBars(), QStringList{"showInfo: \u2068My desk\u2069: Pasted to clipboard"});
    // Shows that the write had started, so the empty history below means an entry held back and
    // not one that was never queued.
    EXPECT_TRUE(entered.tryAcquire(1, 10'000));
    EXPECT_TRUE(history.state().empty());
    gate.release();
    settleHistory();
    // The hook refers to the local semaphores and must be gone before they are.
    store->fileForTest().setBeforeCommitForTest({});
    EXPECT_EQ(sent().text, "quick");
    EXPECT_EQ(store->getHistory().size(), 1u);
}

TEST_F(SendClipboardTest, AnEntryThatCannotBeStoredLeavesNothingBehindAndThePushStillArrives)
{
    struct Case {
        const char* name;
        QString text;
    };
    // One text stays inline and the other needs a history file, so the clean-up is tested both
    // without and with a file to delete.
    const Case cases[] = {{"inline", QStringLiteral("short and inline")}, {"uploaded", QString(3000, 'u')}};
    // A real preferences file that cannot be replaced, even by root: a folder stands in its place.
    const QString preferences = store->filePath();
    ASSERT_TRUE(QFile::remove(preferences));
    ASSERT_TRUE(QDir().mkdir(preferences));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        // Each round starts with an empty desk, as received would otherwise return the entry of
        // the round before.
        runTask(desk.history.clear());
        push(ClipboardState{c.text, {}, {}, {}, {}});
        EXPECT_EQ(snackBars().filter("Pasted to clipboard").size(), 1) << snackBars().join("|").toStdString();
        // The recorded calls add up, and the next round expects exactly one success message.
        ui.clearCalls();
        const ClipboardEntry theirs = received();
        if (theirs.textFile)
            EXPECT_EQ(readAll(deskDir() + "/" + *theirs.textFile), c.text.toUtf8());
        else
            EXPECT_EQ(theirs.text, c.text);
        // Memory, store and folder have to agree: an entry that could not be saved must not linger
        // in any of them.
        EXPECT_TRUE(history.state().empty());
        EXPECT_TRUE(store->getHistory().empty());
        EXPECT_EQ(QDir(sentDir()).entryList(QDir::Files), QStringList());
        EXPECT_EQ(logs.messages().filter("Could not store the sent entry in the history").size(), 1)
            << logs.printed().toStdString();
    }
    // The obstacle is still in place, so the checks above did run against a store that could not
    // be written.
    EXPECT_TRUE(QFileInfo(preferences).isDir());
}

TEST_F(SendClipboardTest, AHistoryFileIsNeverWrittenThroughALink)
{
    // A dangling link where the text file of this second would go: the push takes the next name.
    const QString wanted = timestampedFileName("TXT", "txt", time.wallNow());
    const QString outside = dataDir.path() + "/outside.txt";
    // Nothing has been pushed yet, so the folder may not exist, and the link needs it.
    ASSERT_TRUE(QDir().mkpath(sentDir()));
    // An existence check follows the link and finds no target, so the name looks free; opening it
    // for writing would then create the outside file.
    ASSERT_TRUE(QFile::link(outside, sentDir() + "/" + wanted));
    push(ClipboardState{QString(2000, 'l'), {}, {}, {}, {}});
    EXPECT_FALSE(QFileInfo::exists(outside));
    ASSERT_TRUE(sent().textFile);
    // The link occupies the name although its target is missing, so numbering goes on with 2.
    EXPECT_EQ(*sent().textFile, numberedFileName(wanted, 2));
    EXPECT_EQ(readAll(sentDir() + "/" + *sent().textFile), QByteArray(2000, 'l'));
    EXPECT_EQ(received().text->size(), 512);
}

TEST_F(SendClipboardTest, TwoPushesInOneSecondGetNumberedFiles)
{
    push(ClipboardState{QString(2000, 'a'), {}, {}, {}, {}});
    // The second push must meet an idle desk: its entry applied and, on the next line, its session
    // closed.
    ASSERT_TRUE(waitUntil([&] { return !desk.history.state().empty(); }));
    ASSERT_TRUE(waitUntil([&] { return !desk.server.state()->session; }));
    push(ClipboardState{QString(2000, 'b'), {}, {}, {}, {}});
    ASSERT_EQ(history.state().size(), 2u);
    // The newest entry comes first, so index 0 is the second push. Both fall in the same second of
    // the fake clock, and the later file takes the number 2.
    EXPECT_EQ(*history.state()[0].textFile, numberedFileName(*history.state()[1].textFile, 2));
}

TEST_F(SendClipboardTest, RefusalsAndFailuresShowTheirMessage)
{
    struct Case {
        std::optional<int> port;
        std::optional<QString> pairId;
        bool denyPaste;
        QString message;
    };
    // A free port with no listener stands for a device that has gone away.
    const int nobody = freePort();
    const std::vector<Case> cases = {
        {std::nullopt, QStringLiteral("unknown"), false, "showError: \u2068My desk\u2069: Device is not paired"},
        {std::nullopt, QStringLiteral("issued-to-laptop"), true, "showError: \u2068My desk\u2069: No paste permission"},
        {nobody, QStringLiteral("issued-to-laptop"), false, "showError: \u2068My desk\u2069 is offline"},
    };
    for (const Case& c : cases) {
        ui.clearCalls();
        // Stored anew in each round, so the paste permission taken away in the second case is back
        // for the third.
        FavoriteDevice laptop = pairedLaptop();
        laptop.allowPaste = !c.denyPaste;
        runTask(desk.favorites.dispatch(UpsertFavoriteAction{laptop}));
        push(ClipboardState{QString(2000, 'q'), {}, {}, {}, {}}, c.port, c.pairId);
        EXPECT_EQ(snackBars(), QStringList{c.message}) << c.message.toStdString();
        // The 2000 characters need a file on the laptop, and a refused push must not leave it
        // there.
        EXPECT_EQ(QDir(sentDir()).entryList(QDir::Files), QStringList());
        EXPECT_TRUE(logLines().last().startsWith("[TCP] Error /PASTE Desk: "));
        // The entry written while the request travelled is taken back, in the store too.
        EXPECT_TRUE(history.state().empty());
        EXPECT_TRUE(store->getHistory().empty());
    }
}

// A peer's error message is its own text, up to the answer's limit: the snack bar shows it on one
// line, cut, with no control or bidi character and isolated, behind the status; the log keeps it whole.
TEST_F(SendClipboardTest, AHostileErrorMessageIsShownMadeSafe)
{
    const QString hostile = QString::fromUtf16(u"Broken\nline\r\u202Eevil\u2066") + QString(200000, 'x');
    // Content-Length below counts bytes, so the body is encoded first and measured afterwards.
    const QByteArray body = QByteArray::fromStdString(nlohmann::json{{"message", hostile.toStdString()}}.dump());
    const QByteArray answer = "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // The line feed becomes one space, the carriage return and U+202E two, and U+2066 one, which
    // makes "Broken line  evil " 18 characters. With 238 times "x" the text reaches its limit of
    // 256, not counting the isolating marks around it.
    const QString shown = QStringLiteral("[400] \u2068Broken line  evil ") + QString(256 - 18, 'x') + u'\u2069';
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(Device)> run;
        QString snackBar;
        QString logPrefix;
    };
    // Push, copy request and pairing each receive the same answer, since each builds its own
    // message from it.
    const std::vector<Case> cases = {
        {"push",
         [this](Device d) {
             return sessions.sendClipboard(ClipboardState{QStringLiteral("hi"), {}, {}, {}, {}}, deskFavorite(), d);
         },
         "showError: " + shown, "[TCP] Error /PASTE Desk: [400] "},
        {"fetch", [this](Device d) { return sessions.requestCopy(deskFavorite(), d); }, "showError: " + shown,
         "[TCP] Error /COPY Desk: [400] "},
        {"pair", [this](Device d) { return sessions.pair(d, false); }, "showError: \u2068Desk\u2069: " + shown,
         "[TCP] Error while pairing with Desk: [400] "},
    };
    for (const Case& c : cases) {
        ui.clearCalls();
        // Uses the desk's identity because deskDevice names the desk's certificate hash for this
        // address.
        QuietTlsServer peer(identity(0));
        auto done = std::make_shared<bool>(false);
        // The request has to run in the background: the test itself plays the server and must
        // answer while the client waits.
        startDetached(
            [](QCoro::Task<> task, std::shared_ptr<bool> flag) -> QCoro::Task<> {
                co_await std::move(task);
                *flag = true;
            }(c.run(deskDevice(peer.serverPort())), done),
            QStringLiteral("request"));
        // The answer is sent only after the request's head has arrived, so it cannot overtake the
        // request.
        ASSERT_TRUE(waitUntil([&] { return peer.requestsRead() == 1; })) << c.name;
        ASSERT_TRUE(peer.send(answer)) << c.name;
        ASSERT_TRUE(waitUntil([&] { return *done; })) << c.name;
        // Filtering on errors leaves out the waiting notice that pairing shows first.
        EXPECT_EQ(snackBars().filter("showError").join('|'), c.snackBar) << c.name;
        EXPECT_TRUE(logLines().contains(c.logPrefix + hostile)) << c.name;
    }
}

TEST_F(SendClipboardTest, AnEmptyClipboardOffersToTypeAText)
{
    push(ClipboardState{});
    EXPECT_EQ(snackBars(), QStringList{"showError: Clipboard is empty"});
    EXPECT_TRUE(history.state().empty());
    ASSERT_TRUE(ui.lastErrorAction);
    EXPECT_EQ(ui.lastErrorAction->label, "Add");

    // The answer is queued before the button is pressed, because the dialog asks for it.
    ui.textEditAnswers.push_back(QStringLiteral("typed here"));
    ui.lastErrorAction->onPressed();
    // The action starts the editor without waiting for it, so the typed text reaches the clipboard
    // later.
    ASSERT_TRUE(waitUntil([&] { return !ownClipboard.content().formats.empty(); }));
    ASSERT_EQ(ui.callsNamed("showTextEditDialog").size(), 1u);
    EXPECT_EQ(ownClipboard.content(), (ClipboardContent{{{QStringLiteral("text/plain"), QByteArray("typed here")}}}));
}

TEST_F(SendClipboardTest, NotPairedOffersPairingTwoSecondsLater)
{
    push(ClipboardState{QStringLiteral("hi"), {}, {}, {}, {}}, std::nullopt, QStringLiteral("unknown"));
    // The user will decline the offer, so no pairing request follows the sheet.
    ui.messageSheetAnswers.push_back(false);
    // Stops one millisecond short of the delay of 2000, so an offer made too early is caught.
    time.advance(Millis(1999));
    // Lets events already due run; otherwise the sheet could be missing merely because its turn
    // had not come.
    drainEvents();
    EXPECT_TRUE(ui.callsNamed("showMessageSheet").empty());
    time.advance(Millis(1));
    EXPECT_TRUE(waitUntil([&] { return !ui.callsNamed("showMessageSheet").empty(); }));
    EXPECT_EQ(ui.callsNamed("showMessageSheet")[0].args.value(0), "Pair with \u2068Desk\u2069?");
}

TEST_F(SendClipboardTest, CopyRequestWaitsForTheAnswerOrReportsAnEmptyClipboard)
{
    desk.clipboardState = ClipboardState{QStringLiteral("from desk"), {}, {}, {}, {}};
    runTask(sessions.requestCopy(deskFavorite(), deskDevice()));
    ASSERT_EQ(expectedCopies.size(), 1);
    // The request is answered before the content comes: the desk sends its clipboard separately,
    // so the test has to wait for it.
    ASSERT_TRUE(waitUntil([&] { return !desk.sentClipboards.empty(); }));
    // The copy id is how the laptop recognises the clipboard it asked for, so the announced id and
    // the one the desk uses must be equal.
    EXPECT_EQ(desk.sentClipboards[0].copyId, expectedCopies[0]);
    EXPECT_TRUE(logLines().contains("[TCP] Copy response from Desk: 200"));

    desk.clipboardState = ClipboardState{};
    runTask(sessions.requestCopy(deskFavorite(), deskDevice()));
    // An empty clipboard brings no content, so no further copy id may be announced as expected.
    EXPECT_EQ(expectedCopies.size(), 1);
    EXPECT_EQ(snackBars(), QStringList{"showError: \u2068My desk\u2069: Clipboard is empty"});
}

TEST_F(SendClipboardTest, TheUserCancelsARunningPush)
{
    auto done = std::make_shared<bool>(false);
    const QString id = startBigPush(done);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(sessions.activeTargets(), std::set<QString>{desk.own.certificateHash});
    // The session disappears from the map during this call; the checks below do not wait. The
    // coroutine and the desk follow later, which is why those are awaited.
    sessions.cancelSession(id);
    EXPECT_TRUE(sessions.activeTargets().empty());
    EXPECT_TRUE(sessions.state().empty());
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_TRUE(waitUntil([&] { return !desk.server.state()->session; }));
    // The desk must also remove its half-received file, not just close the session.
    EXPECT_TRUE(waitUntil([&] { return temporaryFiles().isEmpty(); }));
    EXPECT_TRUE(logLines().contains("[TCP] Sending /CANCEL to Desk, 127.0.0.1"));
    for (const QString& line : logLines())
        EXPECT_FALSE(line.startsWith("[TCP] Uploading finished")) << line.toStdString();
    // The user cancelled on purpose and needs no message about it.
    EXPECT_EQ(snackBars(), QStringList());

    // The next push goes through.
    push(ClipboardState{QString(2000, 'n'), {}, {}, {}, {}});
    EXPECT_TRUE(logLines().contains("[TCP] Uploading finished successfully"));
}

TEST_F(SendClipboardTest, ASecondPushToTheSameAddressOnlyOffersToCancel)
{
    auto done = std::make_shared<bool>(false);
    ASSERT_FALSE(startBigPush(done).isEmpty());
    // Confirms the dialog, which asks whether to cancel the running push and not whether to start
    // the new one.
    ui.confirmAnswers.push_back(true);
    runTask(
        sessions.sendClipboard(ClipboardState{QStringLiteral("new"), {}, {}, {}, {}}, deskFavorite(), deskDevice()));
    ASSERT_EQ(ui.callsNamed("showConfirmDialog").size(), 1u);
    EXPECT_EQ(ui.callsNamed("showConfirmDialog")[0].args.value(0), "Cancel paste?");
    EXPECT_TRUE(sessions.state().empty());
    EXPECT_EQ(snackBars(), QStringList{"showInfo: \u2068My desk\u2069: Paste canceled"});
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    // The second clipboard is dropped rather than queued: its text must not turn up as the newest
    // entry.
    EXPECT_TRUE(history.state().empty() || history.state().front().text != "new");
}

TEST_F(SendClipboardTest, TheReceiverCancelsARunningPush)
{
    auto done = std::make_shared<bool>(false);
    const QString id = startBigPush(done);
    ASSERT_FALSE(id.isEmpty());
    desk.server.cancelReceive();
    // The desk knows the session by the id it issued, not by the key of the laptop's own map.
    const QString remote = sessions.state().find(id)->remoteSessionId.value_or("");
    // Session id and sender address must both match. The right id from another address and a wrong
    // id from the right one are each turned down, and the push goes on until both fit.
    EXPECT_FALSE(sessions.cancelByReceiver(remote, "192.168.1.9"));
    EXPECT_FALSE(sessions.cancelByReceiver("other", "127.0.0.1"));
    EXPECT_TRUE(sessions.cancelByReceiver(remote, "127.0.0.1"));
    // The coroutine has to end by itself after the cancellation; the flag is set only once
    // sendClipboard has returned.
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_TRUE(sessions.state().empty());
    EXPECT_TRUE(logLines().contains("[TCP] Uploading was canceled"));
    EXPECT_TRUE(waitUntil([&] { return temporaryFiles().isEmpty(); }));
}

TEST(UploadPlan, WorkersAndChunksPerTarget)
{
    constexpr qint64 kKiB = 1024, kMiB = 1024 * kKiB;
    const Device phone{"1.2.3.4", 1, "f", "Phone", "Pixel", DeviceType::android};
    const Device desktop{"1.2.3.5", 1, "f", "Desk", "Linux", DeviceType::linux};
    // The profile with four workers needs a desktop target and the flag set to true; if either is
    // missing, the result is three workers and the smaller chunks.
    EXPECT_EQ(uploadProfileFor(desktop, true), (UploadProfile{4, true}));
    EXPECT_EQ(uploadProfileFor(phone, true), (UploadProfile{3, false}));
    EXPECT_EQ(uploadProfileFor(desktop, false), (UploadProfile{3, false}));

    // Worker counts are tested on sizes alone, so the other fields keep their defaults.
    auto files = [](std::vector<qint64> sizes) {
        std::vector<SendingFile> out;
        for (qint64 size : sizes) {
            SendingFile f;
            f.file.size = size;
            out.push_back(f);
        }
        return out;
    };
    struct WorkerCase {
        UploadProfile profile;
        std::vector<qint64> sizes;
        int count;
    };
    // There is one worker per file up to the profile's limit, so no files give 0 and five files
    // give 4. In the smaller profile a file of 64 MiB or more lowers the limit to 2; one byte less
    // keeps it at 3.
    const std::vector<WorkerCase> workerCases = {
        {{4, true}, {}, 0},
        {{4, true}, {100 * kMiB}, 1},
        {{4, true}, {1, 2, 3, 4, 5}, 4},
        {{4, true}, {64 * kMiB, 1, 2}, 3},
        {{3, false}, {1, 2, 3, 4}, 3},
        {{3, false}, {64 * kMiB, 1, 2}, 2},
        {{3, false}, {64 * kMiB - 1, 1, 2}, 3},
    };
    for (const WorkerCase& c : workerCases)
        EXPECT_EQ(uploadWorkerCount(c.profile, files(c.sizes)), c.count) << c.sizes.size();

    struct ChunkCase {
        bool desktop;
        qint64 size;
        qint64 chunk;
    };
    // Each border belongs to the larger chunk. For desktops the steps are 512 KiB, 1 MiB from 1
    // MiB on and 1.5 MiB from 20 MiB on; for others 128 KiB, 256 KiB from 1 MiB on and 512 KiB
    // from 10 MiB on.
    const std::vector<ChunkCase> chunkCases = {
        {true, kMiB - 1, 512 * kKiB},       {true, kMiB, kMiB},
        {true, 20 * kMiB - 1, kMiB},        {true, 20 * kMiB, 1572864},
        {false, kMiB - 1, 128 * kKiB},      {false, kMiB, 256 * kKiB},
        {false, 10 * kMiB - 1, 256 * kKiB}, {false, 10 * kMiB, 512 * kKiB},
    };
    for (const ChunkCase& c : chunkCases)
        EXPECT_EQ(uploadChunkSize(UploadProfile{c.desktop ? 4 : 3, c.desktop}, c.size), c.chunk) << c.size;
}

TEST(UploadPlan, RechunkStream)
{
    // Four is a minimum to collect, not a size to cut at. "ab" and "c" make three bytes and are
    // flushed when "defgh" arrives, which is long enough to pass unchanged. "i", "j" and "k" wait
    // for "lm", and the five bytes leave together.
    const std::vector<QByteArray> out = rechunkStream({"ab", "c", "defgh", "i", "j", "k", "lm"}, 4);
    EXPECT_EQ(out, (std::vector<QByteArray>{"abc", "defgh", "ijklm"}));
}

} // namespace
