/*
 * Drives the clipboard copy and paste routes of a running test server over HTTP and checks both
 * the answer and what it leaves behind: server state, history, clipboard, snack bars and files on
 * disk. A paste whose parts carry their content as previews is settled in one request with 204,
 * while one that needs uploads answers 200 and opens a receive session. The session tests then
 * stand in for the uploads by editing a copy of the session state and handing it to
 * completeReceive. A pending copy id, set through expectCopy, decides whether incoming content
 * counts as the answer to this device's own copy request or as a plain push. Work that may finish
 * after the HTTP answer is awaited with waitUntil, and drainEvents comes before several checks
 * that nothing happened.
 */
#include "server_fixture.h"

#include "core/model/paste_request_dto.h"
#include "core/model/paste_response_dto.h"
#include "fake_time_source.h"
#include "network/transfer/part_file_names.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;
using namespace std::chrono_literals;

namespace {

const QString kCopy = QStringLiteral("/corvel/vantor/copy");
const QString kPaste = QStringLiteral("/corvel/vantor/paste");

// Requests in these tests name a peer by id, so pairId "x" in a body finds this entry although its
// own pairId is "their-x". The prefixes keep the three values distinct, so a lookup by the wrong
// one would not match by accident.
FavoriteDevice paired(const QString& id, const QString& alias, bool allowCopy = true, bool allowPaste = true)
{
    FavoriteDevice f;
    f.id = id;
    f.fingerprint = QStringLiteral("fp-") + id;
    f.ip = QStringLiteral("127.0.0.1");
    f.port = 41282;
    f.alias = alias;
    f.pairId = QStringLiteral("their-") + id;
    f.allowCopy = allowCopy;
    f.allowPaste = allowPaste;
    return f;
}

// The preview decides how a part travels: with one, the content is already in the request; without
// one, the part has to be uploaded. Just the bare name "png" gives an image; "report.pdf" becomes
// text like the rest.
FileDescriptor part(const QString& id, const QString& fileName, qint64 size, std::optional<QString> preview = {})
{
    FileDescriptor d;
    d.id = id;
    d.fileName = fileName;
    d.size = size;
    d.fileType = fileName == "png" ? FileType::image : FileType::text;
    d.preview = std::move(preview);
    return d;
}

// textId, htmlId and imageId point at entries of parts by id and mark their role; a part that none
// of them names is an ordinary file. A repeated part id replaces the earlier part.
QByteArray pasteBody(const QString& pairId, std::optional<QString> copyId, std::vector<FileDescriptor> parts,
                     std::optional<QString> textId = {}, std::optional<QString> htmlId = {},
                     std::optional<QString> imageId = {})
{
    PasteRequestDto dto;
    dto.pairId = pairId;
    dto.copyId = std::move(copyId);
    dto.textId = std::move(textId);
    dto.htmlId = std::move(htmlId);
    dto.imageId = std::move(imageId);
    for (auto& p : parts)
        dto.files.insertOrAssign(p.id, p);
    return QByteArray::fromStdString(dto.toJson().dump());
}

// The size is counted in UTF-16 units, which equals the byte count for the ASCII texts passed
// here.
QByteArray inlineText(const QString& pairId, const QString& text, std::optional<QString> copyId = {})
{
    return pasteBody(pairId, std::move(copyId), {part("t", "txt", text.size(), text)}, QStringLiteral("t"));
}

// The ids are put into the JSON without escaping, so they must not contain quotes or backslashes.
QByteArray copyBody(const QString& pairId, const QString& copyId = QStringLiteral("c1"))
{
    return QStringLiteral(R"({"pairId":"%1","copyId":"%2"})").arg(pairId, copyId).toUtf8();
}

class ClipboardRoutesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so no test talks to a
        // server that did not start.
        ASSERT_TRUE(f.start());
        runTask(f.appSettings.setPreserveFormatting(true));
    }
    Answer post(const QString& path, const QByteArray& body) { return call(time, f.port(), "POST", path, body); }
    // Shown messages in call order, taken from the first argument of each UI call whose name ends
    // in "SnackBar".
    QStringList snackBars() const
    {
        QStringList out;
        for (const auto& c : f.ui.calls())
            if (c.name.endsWith("SnackBar")) out << c.args.value(0);
        return out;
    }
    // The prefix match also accepts a format with parameters, such as a charset. No plain text at
    // all gives nullopt, which is distinct from an empty text.
    std::optional<QString> clipboardText()
    {
        for (const auto& [format, bytes] : f.clipboardAccess.content().formats)
            if (format.startsWith("text/plain")) return bytes.text();
        return std::nullopt;
    }

    // Must stay declared before f: members are initialized in declaration order, and f receives
    // this clock in its initializer.
    FakeTimeSource time;
    // Four peers cover the outcomes: "x" and "y" may do everything, "ro" is paired but may neither
    // copy nor paste, and "known" has no pairId and so counts as unpaired.
    ServerFixture f{
        identity(1), time, {paired("x", "Xavier"), paired("y", "Yara"), paired("ro", "Readonly", false, false), [] {
                                FavoriteDevice known = paired("known", "Known");
                                known.pairId.reset();
                                return known;
                            }()}};
};

} // namespace

// The order is body, pairing, permission, then clipboard content. The "ro" row proves the last
// step: the clipboard is empty as well, yet the answer is 403 and not 204, so a device without
// permission does not learn whether there is anything to copy.
TEST_F(ClipboardRoutesTest, CopyChecksInOrder)
{
    struct Row {
        const char* name;
        std::optional<QString> text;
        std::optional<QString> html;
        QByteArray body;
        int status;
        QByteArray answer;
    };
    const std::vector<Row> rows{
        {"malformed", "hi", {}, "[]", 400, R"({"message":"Request body malformed"})"},
        {"unknown token", "hi", {}, copyBody("nobody"), 401, R"({"message":"Unpaired devices"})"},
        {"known, not paired", "hi", {}, copyBody("known"), 401, R"({"message":"Unpaired devices"})"},
        {"no permission, empty clipboard", {}, {}, copyBody("ro"), 403, R"({"message":"No permission to copy"})"},
        {"html only is empty", {}, "<b>x</b>", copyBody("x"), 204, ""},
        {"text", "hi", {}, copyBody("x", "c9"), 200, "{}"},
    };
    for (const Row& row : rows) {
        // Start each row from an empty state so that nothing set for the previous row leaks in.
        f.clipboardState = ClipboardState{};
        f.clipboardState.text = row.text;
        f.clipboardState.html = row.html;
        Answer answer = post(kCopy, row.body);
        EXPECT_EQ(answer.status, row.status) << row.name;
        EXPECT_EQ(answer.body, row.answer) << row.name;
    }
    waitUntil([&] { return !f.sentClipboards.empty(); });
    // Exactly one send, from the last row: neither the refused requests nor the 204 for an
    // html-only clipboard sent anything.
    ASSERT_EQ(f.sentClipboards.size(), 1u);
    EXPECT_EQ(f.sentClipboards[0].copyId, "c9");
    EXPECT_EQ(f.sentClipboards[0].clipboard.text, "hi");
    EXPECT_EQ(f.sentClipboards[0].target.ip, "127.0.0.1");
    EXPECT_EQ(f.sentClipboards[0].target.alias, "Xavier");
    EXPECT_TRUE(f.logLines().contains("[TCP] Allowed copy from Xavier, 127.0.0.1"));
}

// A copy id is matched against the pending one before pairing is looked at. That is why "nobody"
// gets 403 with copy id "c1" but 401 without a copy id.
TEST_F(ClipboardRoutesTest, PasteChecksInOrder)
{
    runTask(f.appSettings.setSaveHistory(false));
    struct Row {
        const char* name;
        QByteArray body;
        int status;
        QByteArray answer;
    };
    const std::vector<Row> rows{
        {"malformed", "{\"files\":3}", 400, R"({"message":"Request body malformed"})"},
        {"copy id, nothing pending, unpaired", inlineText("nobody", "a", "c1"), 403,
         R"({"message":"No permission to copy"})"},
        {"unknown token", inlineText("nobody", "a"), 401, R"({"message":"Unpaired devices"})"},
        {"no paste permission", inlineText("ro", "a"), 403, R"({"message":"No permission to paste"})"},
        {"inline", inlineText("x", "a"), 204, ""},
    };
    for (const Row& row : rows) {
        Answer answer = post(kPaste, row.body);
        EXPECT_EQ(answer.status, row.status) << row.name;
        EXPECT_EQ(answer.body, row.answer) << row.name;
    }

    // The answer to this device's copy request needs no paste permission.
    f.server.expectCopy(QStringLiteral("c2"));
    EXPECT_EQ(post(kPaste, inlineText("ro", "b", "c2")).status, 204);
    waitUntil([&] { return clipboardText() == "b"; });
    // An answered copy request is used up, so the same copy id would not be accepted a second
    // time.
    EXPECT_EQ(f.server.state()->copyId, std::nullopt);

    // While a session runs, a paste is refused before its body is read.
    ServerState state = *f.server.state();
    state.session = ReceiveSessionState{};
    f.server.setState(state);
    Answer busy = post(kPaste, "not even json");
    EXPECT_EQ(busy.status, 409);
    EXPECT_EQ(busy.body, R"({"message":"Blocked by another session"})");
}

TEST_F(ClipboardRoutesTest, InlineTextReachesHistoryAndClipboard)
{
    Answer answer = post(kPaste, inlineText("x", "hello"));
    EXPECT_EQ(answer.status, 204);
    waitUntil([&] { return clipboardText() == "hello"; });
    ASSERT_EQ(f.history.state().size(), 1u);
    const ClipboardEntry& entry = f.history.state().front();
    EXPECT_EQ(entry.text, "hello");
    EXPECT_EQ(entry.alias, "Xavier");
    EXPECT_EQ(entry.fingerprint, "fp-x");
    EXPECT_FALSE(entry.pasted);
    // The alias is wrapped in Unicode isolate characters, which keep a right-to-left name from
    // reordering the rest of the message.
    EXPECT_EQ(snackBars().last(), "\u2068Xavier\u2069: Pasted to clipboard");
}

// Html by itself is accepted with 204 but is not enough for an entry, even with formatting
// preserved as SetUp arranges. The same holds for copying, where an html-only clipboard counts as
// empty.
TEST_F(ClipboardRoutesTest, InlineHtmlAloneStoresAndWritesNothing)
{
    const QByteArray body =
        pasteBody("x", {}, {part("h", "html", 8, QStringLiteral("<b>x</b>"))}, std::nullopt, QStringLiteral("h"));
    EXPECT_EQ(post(kPaste, body).status, 204);
    // There is no event to wait for when nothing should happen, so give late work a chance to run
    // before checking.
    drainEvents(20);
    EXPECT_TRUE(f.history.state().empty());
    EXPECT_EQ(clipboardText(), std::nullopt);
    EXPECT_TRUE(snackBars().isEmpty());
}

// Yara's push has no copy id, so it must not use up the wait for Xavier's answer. The two are told
// apart by the message, "Pasted" against "Copied", and by the id of the entry.
TEST_F(ClipboardRoutesTest, PlainPushWhileACopyAnswerIsAwaitedLeavesTheWaitAlone)
{
    f.server.expectCopy(QStringLiteral("copy-from-x"));
    EXPECT_EQ(post(kPaste, inlineText("y", "from Yara")).status, 204);
    waitUntil([&] { return clipboardText() == "from Yara"; });
    EXPECT_EQ(snackBars().last(), "\u2068Yara\u2069: Pasted to clipboard");
    EXPECT_EQ(f.server.state()->copyId, "copy-from-x");
    // A plain push gets a generated id of 32 characters, while the answer below takes over the
    // copy id. The newest entry is at the front.
    EXPECT_EQ(f.history.state().front().id.size(), 32);

    EXPECT_EQ(post(kPaste, inlineText("x", "from Xavier", "copy-from-x")).status, 204);
    waitUntil([&] { return clipboardText() == "from Xavier"; });
    EXPECT_EQ(snackBars().last(), "\u2068Xavier\u2069: Copied to clipboard");
    EXPECT_EQ(f.history.state().front().id, "copy-from-x");
    EXPECT_EQ(f.server.state()->copyId, std::nullopt);
}

TEST_F(ClipboardRoutesTest, FilesOpenASessionAndItsCompletionBecomesTheEntry)
{
    const QString image = QStringLiteral("i");
    const QString text = QStringLiteral("t");
    const QByteArray body = pasteBody("x", "c3",
                                      {part(text, "txt", 600), part(image, "png", 4), part("f", "report.pdf", 3),
                                       part("h", "html", 8, QStringLiteral("<i>x</i>"))},
                                      text, QStringLiteral("h"), image);
    // Has to come before the post: a copy id that nothing is waiting for is refused with 403.
    f.server.expectCopy(QStringLiteral("c3"));
    Answer answer = post(kPaste, body);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const PasteResponseDto response = PasteResponseDto::fromJson(parseJsonText(answer.body, "PasteResponseDto"));
    EXPECT_EQ(response.sessionId, "c3");
    // Part "h" is absent because its preview already delivered it; it goes straight into the
    // session's html. The other keys keep the order of the request.
    EXPECT_EQ(response.files.keys(), (std::vector<QString>{text, image, "f"}));

    ASSERT_TRUE(f.server.state()->session);
    // This is a copy, so the edits below do not reach the server until completeReceive is given
    // it.
    ReceiveSessionState session = *f.server.state()->session;
    // Cuts the stamp out of a name like "X_2026-03-04_05.06.07.y": skip "X_", then take 10
    // characters of date, one underscore and 8 of time, 19 in all.
    const QString stamp = timestampedFileName("X", "y", session.timestamp).mid(2, 19);
    EXPECT_EQ(session.files.find(text)->desiredName, "TXT_" + stamp + ".txt");
    EXPECT_EQ(session.files.find(image)->desiredName, "IMG_" + stamp + ".png");
    // Ordinary files keep their own name inside a folder named after the session, unlike the text
    // and image parts, which get a type prefix and the stamp.
    EXPECT_EQ(session.files.find("f")->desiredName, "c3/report.pdf");
    EXPECT_EQ(session.html, "<i>x</i>");
    EXPECT_EQ(session.sender.alias, "Xavier");
    EXPECT_EQ(*session.files.find(text)->token, response.files.find(text) ? *response.files.find(text) : "");
    EXPECT_TRUE(f.server.controller().watchdog().isRunning());
    // A second paste meets the session.
    EXPECT_EQ(post(kPaste, inlineText("y", "late")).status, 409);

    // The files as the uploads leave them; the text's 512th byte is inside a three-byte character.
    const QString dir = f.store->historyDirectory();
    // This also creates the history directory itself, which place() needs for the text and image
    // files.
    QDir().mkpath(dir + "/c3");
    const QByteArray longText = QByteArray(510, 'a') + "\xe2\x82\xac" + "tail";
    // Does what an upload would: writes the bytes and records path and status in the session copy.
    // The QFile closes at the end of the call, so the content is flushed before completion reads
    // it.
    auto place = [&](const QString& id, const QString& name, const QByteArray& bytes) {
        const QString path = dir + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        ReceivingFile* received = session.files.find(id);
        received->path = path;
        received->status = FileStatus::finished;
    };
    place(text, "TXT_1.txt", longText);
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixel.save(&buffer, "PNG");
    place(image, "IMG_1.png", png);
    session.files.find("f")->status = FileStatus::failed;
    session.status = SessionStatus::finishedWithErrors;
    // Empty the clipboard so that completion starts from a known state.
    f.clipboardAccess.setContent({});

    // Without a session there is nothing to store, so no entry appears.
    runTask(f.server.controller().completeReceive(std::nullopt));
    EXPECT_TRUE(f.history.state().empty());
    // One failed file does not discard the rest: the session ended with errors, yet the finished
    // text and image still make an entry. Its file names come from the recorded paths, not from
    // desiredName.
    runTask(f.server.controller().completeReceive(session));
    ASSERT_EQ(f.history.state().size(), 1u);
    const ClipboardEntry& entry = f.history.state().front();
    EXPECT_EQ(entry.id, "c3");
    // The three-byte character covers bytes 511 to 513, so a cut at 512 would split it. The
    // entry's text ends before it, at 510 characters.
    EXPECT_EQ(entry.text, QString(510, 'a'));
    EXPECT_EQ(entry.textFile, "TXT_1.txt");
    EXPECT_EQ(entry.imageFile, "IMG_1.png");
    EXPECT_EQ(entry.html, "<i>x</i>");
    EXPECT_TRUE(entry.files.isEmpty()); // the failed file has no path

    waitUntil([&] { return !f.server.state()->session; });
    waitUntil([&] { return !snackBars().isEmpty(); });
    EXPECT_EQ(snackBars().last(), "\u2068Xavier\u2069: Copied to clipboard");
    EXPECT_EQ(f.server.state()->copyId, std::nullopt);
    EXPECT_EQ(f.ui.callsNamed("popToFirstRoute").front().args, QStringList{"keepPairingRequest"});
}

// A pushed text of megabytes: the entry keeps its start, the clipboard receives the whole file's text
// exactly (read on a worker thread, handed over as the string it is).
TEST_F(ClipboardRoutesTest, LargeReceivedTextReachesTheClipboardWhole)
{
    QString text;
    // Each line starts with its own offset, so a lost, repeated or swapped piece would change the
    // text. The characters take one to four bytes in UTF-8, which exposes any conversion that
    // splits one at a block boundary.
    while (text.size() < 16 * 1024 * 1024)
        text += QStringLiteral("%1 grüße 東京 😀\n").arg(text.size());
    const QByteArray bytes = text.toUtf8();
    const QString id = QStringLiteral("t");
    Answer answer = post(kPaste, pasteBody("x", std::nullopt, {part(id, "txt", bytes.size())}, id));
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    ASSERT_TRUE(f.server.state()->session);
    ReceiveSessionState session = *f.server.state()->session;
    const QString path = f.store->historyDirectory() + "/TXT_big.txt";
    QDir().mkpath(f.store->historyDirectory());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    // Unlike in place() above, the file object lives on to the end of the test, so it has to be
    // closed here for completion to see all the bytes.
    file.close();
    ReceivingFile* received = session.files.find(id);
    received->path = path;
    received->status = FileStatus::finished;
    session.status = SessionStatus::finished;

    runTask(f.server.controller().completeReceive(session));
    ASSERT_EQ(f.history.state().size(), 1u);
    EXPECT_EQ(f.history.state().front().textFile, "TXT_big.txt");
    // The entry holds just a beginning of the text; the full content stays in the file that
    // textFile names.
    EXPECT_TRUE(text.startsWith(*f.history.state().front().text));
    ASSERT_TRUE(waitUntil([&] { return !snackBars().isEmpty(); }, 30000));
    EXPECT_EQ(snackBars().last(), "\u2068Xavier\u2069: Pasted to clipboard");
    // Compared inside EXPECT_TRUE so that a failure does not print two texts of many megabytes.
    EXPECT_TRUE(clipboardText() == text);
}

TEST_F(ClipboardRoutesTest, FinishedPlainSessionKeepsTheCopyWaitAndCancelEndsOnlyItsOwn)
{
    const QByteArray body = pasteBody("y", {}, {part("f", "a.bin", 3)});
    ASSERT_EQ(post(kPaste, body).status, 200);
    // The wait begins after the push opened its session, so the two overlap without being related.
    f.server.expectCopy(QStringLiteral("pending"));
    ReceiveSessionState session = *f.server.state()->session;
    session.status = SessionStatus::finishedWithErrors;
    session.files.find("f")->status = FileStatus::failed;
    runTask(f.server.controller().completeReceive(session));
    waitUntil([&] { return !f.server.state()->session; });
    drainEvents(10);
    EXPECT_EQ(f.server.state()->copyId, "pending");
    // The single file failed, so nothing was received and no message is shown.
    EXPECT_EQ(snackBars(), QStringList{});

    // The receiver's own cancel of a plain session keeps the wait too, and tells the sender.
    ASSERT_EQ(post(kPaste, body).status, 200);
    const QString id = f.server.state()->session->sessionId;
    // Leaves progress behind for the cancel to clear, which is checked below.
    f.progress.setProgress(id, "f", 0.5);
    runTask(f.server.controller().cancelReceiveSession());
    EXPECT_EQ(f.server.state()->session, std::nullopt);
    EXPECT_EQ(f.server.state()->copyId, "pending");
    EXPECT_EQ(f.progress.progressOf(id, "f"), std::nullopt);
    EXPECT_FALSE(f.server.controller().watchdog().isRunning());
}

// Needs no server. The time part uses dots because colons are not valid in Windows file names.
TEST(PartFileNamesTest, TimestampsAndDirectoryPrefixes)
{
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::LocalTime);
    EXPECT_EQ(timestampedFileName("IMG", "png", at), "IMG_2026-03-04_05.06.07.png");
    EXPECT_EQ(timestampedFileName("HTML", "txt", at), "HTML_2026-03-04_05.06.07.txt");
    EXPECT_EQ(stripDirectoryPrefix("/h/History/s1/a.pdf", "/h/History"), "s1/a.pdf");
    // "/h/History2" begins with the same characters but is another directory, so the prefix must
    // end at a separator to count. Paths outside the directory come back unchanged.
    EXPECT_EQ(stripDirectoryPrefix("/h/History2/a.pdf", "/h/History"), "/h/History2/a.pdf");
    EXPECT_EQ(stripDirectoryPrefix("/elsewhere/a.pdf", "/h/History"), "/elsewhere/a.pdf");
}

TEST_F(ClipboardRoutesTest, CopyAnswerOutlivesAnotherDevicesCanceledOrIdlePush)
{
    f.server.expectCopy(QStringLiteral("copy-from-x"));
    const QByteArray fromYara = pasteBody("y", {}, {part("f", "a.bin", 3)});

    // Yara cancels her push.
    ASSERT_EQ(post(kPaste, fromYara).status, 200);
    const QString canceled = f.server.state()->session->sessionId;
    EXPECT_EQ(post(QStringLiteral("/corvel/vantor/cancel?sessionId=") + canceled, {}).status, 200);
    EXPECT_EQ(f.server.state()->session, std::nullopt);
    EXPECT_EQ(f.server.state()->copyId, "copy-from-x");

    // Her next push stalls until the watchdog ends it.
    ASSERT_EQ(post(kPaste, fromYara).status, 200);
    // One tick period on top of the idle limit lets a tick fall after the limit has passed. The
    // fake clock makes this instant.
    time.advance(ReceiveSessionWatchdog::kIdleLimit + ReceiveSessionWatchdog::kTickPeriod);
    waitUntil([&] { return !f.server.state()->session; });
    EXPECT_EQ(f.server.state()->copyId, "copy-from-x");

    // Xavier's answer still lands as the copy it is.
    EXPECT_EQ(post(kPaste, inlineText("x", "from Xavier", "copy-from-x")).status, 204);
    waitUntil([&] { return clipboardText() == "from Xavier"; });
    EXPECT_EQ(snackBars().last(), "\u2068Xavier\u2069: Copied to clipboard");
    EXPECT_EQ(f.server.state()->copyId, std::nullopt);
}

TEST_F(ClipboardRoutesTest, AnInlinePasteIsStoredBeforeItIsAnsweredAndAFailedStoreIsA500)
{
    struct Row {
        const char* name;
        bool storeFails;
        int status;
    };
    const Row rows[] = {{"stored", false, 204}, {"the store fails", true, 500}};
    for (const Row& row : rows) {
        // The text differs per row, so finding it in the file cannot be a leftover of the previous
        // row.
        const QString text = QStringLiteral("kept: ") + row.name;
        // The hook runs before the store commits its file, so throwing here acts like a full disk
        // and leaves the old content in place.
        f.store->fileForTest().setBeforeCommitForTest([&row] {
            if (row.storeFails) throw Error(QStringLiteral("No space left on device"));
        });
        // Drop the first row's message, or the check for no snack bars in the failing row would
        // see it.
        f.ui.clearCalls();
        const size_t before = f.history.state().size();
        const Answer answer = post(kPaste, inlineText("x", text));
        EXPECT_EQ(answer.status, row.status) << row.name;
        // What the answer says is already on disk, not on its way there.
        QFile prefs(f.store->filePath());
        ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
        const bool onDisk = QString::fromUtf8(prefs.readAll()).contains(text);
        EXPECT_EQ(onDisk, !row.storeFails) << row.name;
        EXPECT_EQ(f.history.state().size(), row.storeFails ? before : before + 1) << row.name;
        if (row.storeFails) {
            drainEvents();
            // A paste that could not be stored has no visible effect: no message, no entry, and
            // the clipboard does not receive its text.
            EXPECT_TRUE(snackBars().isEmpty());
            EXPECT_NE(clipboardText(), text);
        } else {
            ASSERT_TRUE(waitUntil([&] { return clipboardText() == text; }));
        }
    }
    // The hook refers to a row of this test, so it is removed before that row goes out of scope
    // and a later commit could call it.
    f.store->fileForTest().setBeforeCommitForTest({});
}
