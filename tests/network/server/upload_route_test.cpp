/*
 * Sends paste, upload and cancel requests to a running server on the loopback address and checks
 * the answers together with what ends up on disk, in the session state, in the history and in the
 * log. paste() announces files and returns a session id with a token per file, and upload() then
 * sends a body under both. A session ends when its last open file has finished or failed, so
 * several tests announce a small extra file and never send it, which keeps the session open for
 * inspection. RawUpload takes the place of call() where a body has to stop, trickle or overrun.
 */
#include "server_fixture.h"

#include "core/model/paste_request_dto.h"
#include "core/model/paste_response_dto.h"
#include "core/util/uuid.h"
#include "fake_time_source.h"
#include "log_capture.h"
#include "network/transfer/upload_paths.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QSslSocket>
#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;

namespace {

const QString kPasteRoute = QStringLiteral("/corvel/vantor/paste");
const QString kUpload = QStringLiteral("/corvel/vantor/upload");
const QString kCancel = QStringLiteral("/corvel/vantor/cancel");
constexpr qint64 kMiB = 1024 * 1024;

// The one paired device each server here is started with. Requests must carry its id, not its
// pairId, in their own pairId member, and its ip matches the loopback address the test connections
// come from.
FavoriteDevice pairedLaptop()
{
    FavoriteDevice favorite;
    favorite.id = "issued-to-laptop";
    favorite.fingerprint = identity(1).certificateHash;
    favorite.ip = "127.0.0.1";
    // Nobody listens there: the receiver's own cancel tells the sender in vain.
    favorite.port = 1;
    favorite.alias = "Laptop";
    favorite.deviceType = DeviceType::windows;
    favorite.pairId = "issued-by-laptop";
    return favorite;
}

// The size is only what the paste announces; tests send bodies that disagree with it on purpose.
// The id is also the key under which the paste answer returns the file's token.
FileDescriptor uploadPart(const QString& id, const QString& name, qint64 size)
{
    FileDescriptor file;
    file.id = id;
    file.fileName = name;
    file.size = size;
    file.fileType = FileType::other;
    return file;
}

// The values go in without percent-encoding, so ids and tokens must consist of characters that may
// stand in a query as they are.
QString uploadPath(const QString& fileId, const QString& token, const QString& sessionId)
{
    return kUpload + "?fileId=" + fileId + "&token=" + token + "&sessionId=" + sessionId;
}

std::string messageOf(const Answer& answer)
{
    return answer.body.toStdString();
}

// Answers are compared byte for byte, so the member order and the missing spaces matter. The
// message is not escaped: one with a quote or backslash would need its JSON form passed in.
// Filling both places in one arg() call keeps a percent sign in the message from being taken for a
// placeholder.
QByteArray errorBody(const QString& message, const QString& code)
{
    return QStringLiteral(R"({"message":"%1","code":"%2"})").arg(message, code).toUtf8();
}

// A client that writes the request by hand, so a test decides when the body stops.
class RawUpload {
public:
    // Returns with the request head queued and no body byte sent. The content length is just a
    // promise to the server; send() neither checks it nor completes it.
    RawUpload(int port, const QString& pathAndQuery, qint64 contentLength)
    {
        // The default mode for a client would check the server's certificate against the local
        // trust store and make the handshake depend on it.
        m_socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_socket.connectToHostEncrypted("127.0.0.1", static_cast<quint16>(port));
        EXPECT_TRUE(waitUntil([this] { return m_socket.isEncrypted(); }));
        m_socket.write("POST " + pathAndQuery.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                       QByteArray::number(contentLength) + "\r\n\r\n");
    }
    // Waiting means the bytes were handed to the operating system, not that the server has read
    // them. Pass false when the receiver may stop reading, because the queue might then never
    // drain.
    void send(const QByteArray& bytes, bool waitWritten = true)
    {
        m_socket.write(bytes);
        if (!waitWritten) return;
        // Bytes leave the first count when they are encrypted and the second when they go to the
        // network, so both have to reach zero.
        EXPECT_TRUE(
            waitUntil([this] { return m_socket.bytesToWrite() == 0 && m_socket.encryptedBytesToWrite() == 0; }));
    }
    // Unlike an orderly close, abort() discards what is still queued, so the server sees the
    // connection end in the middle of the body.
    void drop() { m_socket.abort(); }
    bool closed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    // The status line and body of the answer, once it arrived.
    QByteArray answer()
    {
        // The content length is not parsed: an answer counts as whole once the head has ended and
        // the last byte is a closing brace, which suits JSON object bodies. The result of the wait
        // is ignored, so the caller gets whatever had arrived and its own checks must judge it.
        waitUntil([this] {
            m_received += m_socket.readAll();
            return m_received.contains("\r\n\r\n") && m_received.endsWith("}");
        });
        return m_received;
    }

private:
    QSslSocket m_socket;
    QByteArray m_received;
};

class UploadRouteTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(f.start()); }

    // A paste from the laptop announcing these files; gives the answer's session id and tokens.
    PasteResponseDto paste(const std::vector<FileDescriptor>& files)
    {
        // Files are keyed by id, so of two parts with the same id only the later would be
        // announced.
        PasteRequestDto request;
        request.pairId = "issued-to-laptop";
        for (const FileDescriptor& file : files)
            request.files.insertOrAssign(file.id, file);
        const Answer answer =
            call(f.time, f.port(), "POST", kPasteRoute, QByteArray::fromStdString(request.toJson().dump()));
        // An ASSERT needs a function returning void, so a refused paste is reported here and the
        // parsing below still runs. Tests that expect a refusal build their request themselves.
        EXPECT_EQ(answer.status, 200) << messageOf(answer);
        return PasteResponseDto::fromJson(Json::parse(answer.body.toStdString()));
    }

    // The file id must be one the paste answer holds a token for, since the lookup is dereferenced
    // unchecked. To send a wrong token or id, use uploadPath() with call().
    Answer upload(const PasteResponseDto& session, const QString& fileId, const QByteArray& body)
    {
        return call(f.time, f.port(), "POST", uploadPath(fileId, *session.files.find(fileId), session.sessionId), body);
    }

    QString history() const { return f.store->historyDirectory(); }
    // Searches all session folders too, and includes hidden files because temporary names start
    // with a dot. A received file whose own name ends in .uploading would match as well, so tests
    // that store such names do not use this.
    QStringList temporaryFiles() const
    {
        QStringList found;
        QDirIterator it(history(), {"*.uploading"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }
    // Returns a copy taken at the moment of the call, so call it again after each step. Empty
    // means either that no session is open or that the server is stopped.
    std::optional<ReceiveSessionState> session() const
    {
        return f.server.state() ? f.server.state()->session : std::nullopt;
    }

    // Tests that must move the clock by hand cannot use this member, as it runs on systemTime();
    // SlowBodyTest builds its own fixture.
    ServerFixture f{identity(0), systemTime(), {pairedLaptop()}};
};

TEST_F(UploadRouteTest, AFileIsSavedAndItsTokenWorksOnce)
{
    // File b is never sent. Without it the session would end with a, and neither a's state nor its
    // spent token could be examined.
    const PasteResponseDto s = paste({uploadPart("a", "a.bin", 5), uploadPart("b", "b.bin", 3)});
    EXPECT_EQ(upload(s, "a", "hello").status, 200);
    const QString saved = history() + "/" + s.sessionId + "/a.bin";
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "hello");
    ASSERT_TRUE(session());
    EXPECT_EQ(session()->files.find("a")->status, FileStatus::finished);
    EXPECT_EQ(session()->files.find("a")->path, saved);
    EXPECT_EQ(f.progress.progressOf(s.sessionId, "a"), 1.0);

    // A spent token gets the same answer as a wrong one.
    const Answer again = upload(s, "a", "hello");
    EXPECT_EQ(again.status, 403);
    EXPECT_EQ(again.body, errorBody("Invalid token", "TOKEN_INVALID"));
    EXPECT_TRUE(temporaryFiles().isEmpty());
}

TEST_F(UploadRouteTest, TheLastFileEndsTheSession)
{
    const PasteResponseDto s = paste({uploadPart("a", "a.bin", 1), uploadPart("b", "b.bin", 1)});
    EXPECT_EQ(upload(s, "a", "1").status, 200);
    // Two bytes for a file announced with one: the upload fails on its size.
    EXPECT_EQ(upload(s, "b", "12").status, 500);
    // The failed last file still ends the session and the received one is kept.
    EXPECT_TRUE(waitUntil([&] { return !session(); }));
    EXPECT_TRUE(QFile::exists(history() + "/" + s.sessionId + "/a.bin"));
    // The progress of a session goes away together with the session.
    EXPECT_FALSE(f.progress.progress().contains(s.sessionId));
}

TEST_F(UploadRouteTest, RefusedUploads)
{
    // Before the first paste the missing session is reported whatever the file id and token are.
    EXPECT_EQ(call(f.time, f.port(), "POST", uploadPath("a", "t", "s")).body,
              errorBody("No session", "SESSION_INVALID"));
    const PasteResponseDto s = paste({uploadPart("a", "a.bin", 1)});
    const QString token = *s.files.find("a");
    struct Case {
        QString pathAndQuery;
        int status;
        QByteArray body;
    };
    // Each row spoils one part of a request that would otherwise be accepted: no session id, a
    // foreign session id, a file id that was not announced, a wrong token. The last two get the
    // same answer, so a caller cannot learn from it which file ids exist.
    const std::vector<Case> cases = {
        {kUpload + "?fileId=a&token=" + token, 400, errorBody("Missing parameters", "BAD_REQUEST")},
        {uploadPath("a", token, "other"), 403, errorBody("Invalid session id", "SESSION_INVALID")},
        {uploadPath("z", token, s.sessionId), 403, errorBody("Invalid token", "TOKEN_INVALID")},
        {uploadPath("a", "guess", s.sessionId), 403, errorBody("Invalid token", "TOKEN_INVALID")},
    };
    for (const Case& c : cases) {
        const Answer answer = call(f.time, f.port(), "POST", c.pathAndQuery, "x");
        EXPECT_EQ(answer.status, c.status) << c.pathAndQuery.toStdString();
        EXPECT_EQ(answer.body, c.body) << c.pathAndQuery.toStdString();
    }
    // The refusals consumed nothing.
    EXPECT_EQ(upload(s, "a", "x").status, 200);
}

TEST_F(UploadRouteTest, AnUploadFromAnotherAddressIsRefused)
{
    const PasteResponseDto s = paste({uploadPart("a", "a.bin", 1)});
    const UploadAdmission admission =
        runTask(f.server.controller().admitUpload("a", "192.168.1.77", s.sessionId, *s.files.find("a")));
    ASSERT_TRUE(admission.error);
    EXPECT_EQ(*admission.error, (ServerError{403, "Invalid IP address: 192.168.1.77", "SESSION_INVALID"}));
    // The token still stands in the session, so the refused attempt has not spent it.
    EXPECT_EQ(session()->files.find("a")->token, *s.files.find("a"));
}

TEST_F(UploadRouteTest, ABodyOfTheWrongLengthLeavesNothingBehind)
{
    // Part x is never sent, so the session is still there when the state of the failed file is
    // read below.
    const PasteResponseDto s =
        paste({uploadPart("short", "s.bin", 10), uploadPart("long", "l.bin", 10), uploadPart("x", "x.bin", 1)});
    const Answer shorter = upload(s, "short", "12345");
    EXPECT_EQ(shorter.status, 500);
    EXPECT_EQ(shorter.body, errorBody("Size mismatch: expected 10, got 5", "SIZE_MISMATCH"));
    const Answer longer = upload(s, "long", QByteArray(15, 'x'));
    EXPECT_EQ(longer.status, 500);
    EXPECT_EQ(longer.body, errorBody("Size mismatch: expected 10, got 15", "SIZE_MISMATCH"));
    EXPECT_TRUE(temporaryFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(history() + "/" + s.sessionId + "/s.bin"));
    // The failure is kept in the session with the same text the sender received.
    EXPECT_EQ(session()->files.find("long")->status, FileStatus::failed);
    EXPECT_EQ(session()->files.find("long")->errorMessage, "Size mismatch: expected 10, got 15");
}

TEST_F(UploadRouteTest, AnOverlongBodyStopsEarly)
{
    const PasteResponseDto s = paste({uploadPart("a", "a.bin", 10), uploadPart("x", "x.bin", 1)});
    // Far more than announced: the receiver answers without reading it all.
    RawUpload raw(f.port(), uploadPath("a", *s.files.find("a"), s.sessionId), 64 * kMiB);
    // Only 512 KiB of the promised 64 MiB are sent, so an answer can come only from a server that
    // does not wait for the rest. There is no wait for the write either, as the receiver may stop
    // reading first.
    raw.send(QByteArray(512 * 1024, 'x'), false);
    const QByteArray answer = raw.answer();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 500")) << answer.left(200).toStdString();
    EXPECT_TRUE(answer.contains(R"("code":"SIZE_MISMATCH")"));
    // The unread rest of the body would otherwise be taken for the start of the next request on
    // this connection.
    EXPECT_TRUE(answer.contains("Connection: close"));
    EXPECT_TRUE(temporaryFiles().isEmpty());
}

TEST_F(UploadRouteTest, HostileNamesStayInTheSessionFolder)
{
    // Climbing paths with both kinds of separator, an absolute path, a device name reserved on
    // Windows and a name longer than 255 characters.
    const std::vector<FileDescriptor> files = {uploadPart("1", "../../x", 1), uploadPart("2", "/etc/passwd", 1),
                                               uploadPart("3", "CON.txt", 1), uploadPart("4", QString(300, u'n'), 1),
                                               uploadPart("5", "..\\..\\y", 1)};
    const PasteResponseDto s = paste(files);
    const QString folder = history() + "/" + s.sessionId + "/";
    for (const FileDescriptor& file : files) {
        const Answer answer = upload(s, file.id, "z");
        EXPECT_EQ(answer.status, 200) << messageOf(answer);
    }
    EXPECT_TRUE(waitUntil([&] { return !session(); }));
    // Leading dots and separators are dropped while inner folders stay, so /etc/passwd becomes
    // etc/passwd below the session folder. The reserved name gets an underscore in front, and the
    // 300 letters are cut to 255.
    for (const QString& name : QStringList{"_CON.txt", "etc/passwd", "x", "y", QString(255, u'n')}) {
        EXPECT_TRUE(QFile::exists(folder + name)) << name.toStdString();
    }
    // Looks through the whole data directory, so that a file which climbed out of the session or
    // history folder is found as well. The filter on names is needed because other files live
    // there too.
    QDirIterator it(f.dataDir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir::cleanPath(it.next());
        const QString name = QFileInfo(path).fileName();
        if (name == "x" || name == "y" || name == "passwd" || name.contains("CON")) {
            EXPECT_TRUE(path.startsWith(folder)) << path.toStdString();
        }
    }
    EXPECT_TRUE(temporaryFiles().isEmpty());
}

// Names a peer may announce, through the route: each stored within the file system's 255 bytes per
// name, inside the session's folder, showing no extension it does not have, and named by the entry.
TEST_F(UploadRouteTest, ReceivedNamesFitTheFileSystemAndShowOnlyTheirOwnExtension)
{
    // Four bytes in UTF-8. The name with two of them has 249 + 4 + 4 + 4 = 261 bytes; without one
    // it still has 257, so both go and 253 remain. Cutting inside a character would leave broken
    // text.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const QString hex(32, u'a');
    // Exactly 251 + 4 = 255 bytes, so the first file keeps the name. The second needs a suffix to
    // differ, and its stem shrinks to make room: 249 + 2 + 4 = 255.
    const QString at255 = QString(251, u'c') + ".txt";
    struct Case {
        QString id;
        QString name;
        QString stored;
    };
    // The limit counts bytes, not characters: 83 of the CJK characters take 249 bytes and the
    // extension 4, while an 84th would make 256. The two direction marks could make an .exe or
    // .scr file look like an image or a document, so each becomes an underscore. Of the names
    // ending in .uploading, only the one with two parts of 32 hex digits gets a prefix. Names with
    // nothing usable all become file, numbered in the order of the rows.
    const std::vector<Case> cases = {
        {"cjk", QString(96, QChar(0x6587)) + ".txt", QString(83, QChar(0x6587)) + ".txt"},
        {"ascii", QString(4000, u'a'), QString(255, u'a')},
        {"emoji", QString(249, u'b') + emoji + emoji + ".png", QString(249, u'b') + ".png"},
        {"limit1", at255, at255},
        {"limit2", at255, QString(249, u'c') + "-2.txt"},
        {"bidi", "photo" + QString(QChar(0x202E)) + "gnp.exe", "photo_gnp.exe"},
        {"isolate", "report" + QString(QChar(0x2067)) + "fdp.scr", "report_fdp.scr"},
        {"uploading", ".evil.uploading", ".evil.uploading"},
        {"form", ".x." + hex + "." + hex + ".uploading", "_.x." + hex + "." + hex + ".uploading"},
        {"empty", "", "file"},
        {"dot", ".", "file-2"},
        {"dotdot", "..", "file-3"},
    };
    std::vector<FileDescriptor> files;
    for (const Case& c : cases)
        files.push_back(uploadPart(c.id, c.name, 1));
    const PasteResponseDto s = paste(files);
    for (const Case& c : cases) {
        const Answer answer = upload(s, c.id, "z");
        EXPECT_EQ(answer.status, 200) << c.id.toStdString() << ": " << messageOf(answer);
    }
    // The history entry is read only after the session has ended, as it lists the files of the
    // whole session.
    ASSERT_TRUE(waitUntil([&] { return !session(); }));
    ASSERT_FALSE(f.history.state().empty());
    const ClipboardEntry& entry = f.history.state().front();
    ASSERT_EQ(entry.id, s.sessionId);
    QStringList named(entry.files.begin(), entry.files.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const QString relative = s.sessionId + "/" + c.stored;
        EXPECT_TRUE(QFile::exists(history() + "/" + relative));
        // Measured in UTF-8, because QString::size() counts UTF-16 units and would let a long CJK
        // name pass.
        EXPECT_LE(c.stored.toUtf8().size(), 255);
        EXPECT_TRUE(named.contains(relative));
    }
}

// A restart deletes what an upload left behind, and no file a history entry names.
TEST_F(UploadRouteTest, ARestartKeepsEveryReceivedFileAndDeletesRealLeftovers)
{
    // Two of the names below end like temporary files although they are received ones, so a
    // cleanup going by the ending alone would delete them.
    const QString hex(32, u'b');
    const PasteResponseDto s =
        paste({uploadPart("a", ".evil.uploading", 1), uploadPart("b", ".x." + hex + "." + hex + ".uploading", 1),
               uploadPart("c", "notes.txt", 1)});
    for (const QString id : {"a", "b", "c"})
        EXPECT_EQ(upload(s, id, "z").status, 200);
    ASSERT_TRUE(waitUntil([&] { return !session(); }));
    // A copy, so that the list of files to look for does not depend on what the restart does to
    // the history state.
    const ClipboardEntry entry = f.history.state().front();
    ASSERT_EQ(entry.files.size(), 3);

    // The leftover is planted while the server is stopped, so that the cleanup at the next start
    // is what has to find it.
    runTask(f.server.stop());
    const QString leftover = temporaryUploadPath(history() + "/" + s.sessionId + "/notes.txt", uuidV4());
    // The unnamed QFile is closed at the end of the statement and leaves an empty file behind.
    QFile(leftover).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::exists(leftover));
    ASSERT_TRUE(f.start());
    EXPECT_FALSE(QFile::exists(leftover));
    for (const QString& file : entry.files)
        EXPECT_TRUE(QFile::exists(history() + "/" + file)) << file.toStdString();
}

TEST_F(UploadRouteTest, SizesNoUploadCanMeetAreRefusedAtPaste)
{
    // Negative sizes, and sizes from 2^53 up, where a double can no longer tell every integer from
    // its neighbours.
    for (const qint64 size : {qint64(-1), qint64(-5), std::numeric_limits<qint64>::min(), qint64(1) << 53,
                              std::numeric_limits<qint64>::max()}) {
        SCOPED_TRACE(size);
        // Built by hand because paste() expects status 200.
        PasteRequestDto request;
        request.pairId = "issued-to-laptop";
        request.files.insertOrAssign("a", uploadPart("a", "a.bin", size));
        const Answer answer =
            call(f.time, f.port(), "POST", kPasteRoute, QByteArray::fromStdString(request.toJson().dump()));
        EXPECT_EQ(answer.status, 400);
        // Unlike the errors of the upload route, this one has no code member.
        EXPECT_EQ(answer.body, R"({"message":"Request body malformed"})");
        EXPECT_FALSE(session());
    }
}

// A part that needs a folder where a file of the session already is, or a path too deep for the file
// system: answered with the upload's JSON error, no local path shown, and the session still ends.
TEST_F(UploadRouteTest, ANameThatFindsNoPlaceFailsAsJsonAndTheSessionEnds)
{
    // Twenty folders of 200 letters with their slashes make 4020 characters, and c.txt brings it
    // to 4025 before the session folder is put in front. Each folder name is below 255 bytes, so
    // it is the whole path that is too long and not a single name.
    QString deep;
    for (int i = 0; i < 20; ++i)
        deep += QString(200, QChar(u'a' + i)) + "/";
    const PasteResponseDto s =
        paste({uploadPart("file", "a", 1), uploadPart("nested", "a/b.txt", 1), uploadPart("deep", deep + "c.txt", 1)});
    // This upload has to come first: it puts a file at a, just where a/b.txt needs a folder.
    EXPECT_EQ(upload(s, "file", "1").status, 200);

    const Answer nested = upload(s, "nested", "2");
    EXPECT_EQ(nested.status, 500);
    // The path in the answer begins at the session id, so the sender does not learn where the
    // history directory lies.
    EXPECT_EQ(nested.body, errorBody("Could not create folder: " + s.sessionId + "/a", "WRITE_FAILED"));
    ASSERT_TRUE(session());
    EXPECT_EQ(session()->files.find("nested")->status, FileStatus::failed);

    const Answer tooDeep = upload(s, "deep", "3");
    EXPECT_EQ(tooDeep.status, 500);
    EXPECT_TRUE(tooDeep.body.contains(R"("code":"WRITE_FAILED")")) << messageOf(tooDeep);
    EXPECT_FALSE(tooDeep.body.contains(history().toUtf8())) << messageOf(tooDeep);

    // The last file failed: the session ended with what arrived.
    EXPECT_TRUE(waitUntil([&] { return !session(); }));
    const ClipboardEntry& entry = f.history.state().front();
    EXPECT_EQ(entry.id, s.sessionId);
    EXPECT_EQ(entry.files, QStringList{s.sessionId + "/a"});
    // The diagnostics log keeps the whole path.
    EXPECT_TRUE(f.logLines().contains("[TCP] Failed to save file a/b.txt: Could not create folder: " + history() + "/" +
                                      s.sessionId + "/a"))
        << f.logLines().join("\n").toStdString();
    EXPECT_TRUE(temporaryFiles().isEmpty());
}

// Every way an upload in progress can end leaves no temporary file.
TEST_F(UploadRouteTest, EveryEndingOfARunningUploadDeletesItsTemporaryFile)
{
    enum class Ending { receiverCancels, senderCancels, connectionDrops, serverStops };
    for (const Ending ending :
         {Ending::receiverCancels, Ending::senderCancels, Ending::connectionDrops, Ending::serverStops}) {
        SCOPED_TRACE(static_cast<int>(ending));
        // A stopped server has no state. The check lets an ending follow serverStops in the list
        // without failing at its paste.
        if (!f.server.state()) {
            ASSERT_TRUE(f.start());
        }
        // File b is never sent, so the end of a's upload does not finish the session by itself.
        const PasteResponseDto s = paste({uploadPart("a", "a.bin", 8 * kMiB), uploadPart("b", "b.bin", 1)});
        RawUpload raw(f.port(), uploadPath("a", *s.files.find("a"), s.sessionId), 8 * kMiB);
        raw.send(QByteArray(2 * kMiB, 'x'));
        // Without this wait the ending could strike before the temporary file exists, and the
        // check that it is gone would prove nothing.
        ASSERT_TRUE(waitUntil([&] { return temporaryFiles().size() == 1; }));

        switch (ending) {
        case Ending::receiverCancels:
            // The cancel is not awaited, so the end of the session has to be polled for.
            f.server.cancelReceive();
            ASSERT_TRUE(waitUntil([&] { return !session(); }));
            break;
        case Ending::senderCancels:
            EXPECT_EQ(call(f.time, f.port(), "POST", kCancel + "?sessionId=" + s.sessionId).status, 200);
            break;
        case Ending::connectionDrops:
            raw.drop();
            break;
        case Ending::serverStops:
            runTask(f.server.stop());
            break;
        }
        if (ending == Ending::receiverCancels || ending == Ending::senderCancels) {
            // After a cancel the sender is still owed an answer. More of the body gives the
            // running upload another occasion to notice that its session is gone.
            raw.send(QByteArray(2 * kMiB, 'y'));
            const QByteArray answer = raw.answer();
            EXPECT_TRUE(answer.contains(R"({"message":"Server is in invalid state","code":"SESSION_INVALID"})"))
                << answer.left(300).toStdString();
        }
        EXPECT_TRUE(waitUntil([&] { return temporaryFiles().isEmpty(); }));
        EXPECT_FALSE(QFile::exists(history() + "/" + s.sessionId + "/a.bin"));
        // A dropped connection fails only a and leaves b open. The session would then last into
        // the next round, whose paste must be accepted.
        runTask(f.server.controller().finishReceiveSession());
    }
}

// An upload is a stream of any length: one trickled over 40 s is saved, while a hello body at the
// same pace is cut 30 s after its request began.
TEST(SlowBodyTest, ASlowUploadIsSavedWhereATrickledHelloIsCut)
{
    FakeTimeSource time;
    ServerFixture f{identity(0), time, {pairedLaptop()}};
    ASSERT_TRUE(f.start());
    PasteRequestDto request;
    request.pairId = "issued-to-laptop";
    request.files.insertOrAssign("a", uploadPart("a", "a.bin", 5));
    const Answer pasted = call(time, f.port(), "POST", kPasteRoute, QByteArray::fromStdString(request.toJson().dump()));
    ASSERT_EQ(pasted.status, 200) << messageOf(pasted);
    const auto s = PasteResponseDto::fromJson(Json::parse(pasted.body.toStdString()));

    // The paste has been counted already, so the two requests below are measured against this
    // value.
    const quint64 before = f.server.httpServer()->handledRequests();
    RawUpload upload(f.port(), uploadPath("a", *s.files.find("a"), s.sessionId), 5);
    // Promises 65536 bytes and gets three, so this body can end only by being cut.
    RawUpload hello(f.port(), QStringLiteral("/corvel/vantor/hello"), 65536);
    // Both requests must have begun before the clock moves, since the 30 s for the hello count
    // from its start.
    ASSERT_TRUE(waitUntil([&] { return f.server.httpServer()->handledRequests() == before + 2; }));
    const QByteArray content = "hello";
    // The steps fall at 0, 10, 20, 30 and 40 s. The hello is still open at the first three and
    // gets a byte each time; at 30 s it has to be closed, while the upload goes on to its fifth
    // byte.
    for (int i = 0; i < content.size(); ++i) {
        if (i > 0) time.advance(Millis(10'000));
        if (i < 3) {
            EXPECT_FALSE(hello.closed()) << i;
            hello.send("{");
        } else {
            EXPECT_TRUE(waitUntil([&] { return hello.closed(); })) << i;
        }
        upload.send(content.mid(i, 1));
        // The saver gathers small blocks and writes them out once time moved on.
        if (i > 0 && i + 1 < content.size()) {
            // The first byte is held back and goes out with the second, giving 2/5, then 3/5 and
            // 4/5. Waiting for each value also makes sure that the byte was handled before the
            // clock moves again. The last byte ends the upload and is judged by the answer.
            const double expected = double(i + 1) / content.size();
            ASSERT_TRUE(waitUntil([&] { return f.progress.progressOf(s.sessionId, "a") == expected; })) << i;
        }
    }
    const QByteArray answer = upload.answer();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << answer.toStdString();
    QFile saved(f.store->historyDirectory() + "/" + s.sessionId + "/a.bin");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), content);
}

TEST_F(UploadRouteTest, LeftoverTemporaryFilesAreDeletedAtStart)
{
    // SetUp() has already started the server, and the cleanup under test happens at a start.
    runTask(f.server.stop());
    QDir().mkpath(history() + "/old");
    // One file lies directly in the history directory and one in a subfolder, so the cleanup has
    // to descend.
    for (const QString& path :
         {temporaryUploadPath(history() + "/a.png", uuidV4()), temporaryUploadPath(history() + "/old/b", uuidV4())}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(f.start());
    EXPECT_TRUE(temporaryFiles().isEmpty());
}

TEST_F(UploadRouteTest, NoTokenInAnyLogLine)
{
    // Installed before the paste, so that the console output is captured from the moment the token
    // is issued.
    LogCapture console;
    const PasteResponseDto s = paste({uploadPart("a", "a.bin", 3), uploadPart("b", "b.bin", 1)});
    // Seven bytes for three announced, so the log also gets a failure line for the very file whose
    // token is searched for.
    upload(s, "a", "toolong");
    upload(s, "b", "1");
    const QString token = *s.files.find("a");
    EXPECT_FALSE(f.logLines().join("\n").contains(token));
    EXPECT_FALSE(console.printed().contains(token));
    // These lines show that the log was written at all; an empty log would pass the token checks
    // too.
    EXPECT_TRUE(f.logLines().contains("[TCP] Received /UPLOAD from 127.0.0.1"));
    EXPECT_TRUE(f.logLines().contains("[TCP] Failed to save file a.bin: Size mismatch: expected 3, got 7"));
    EXPECT_TRUE(f.logLines().contains("[TCP] b.bin saved"));
}

class CancelRouteTest : public UploadRouteTest {
protected:
    // The query is passed with its question mark, so an empty string sends a cancel without any
    // parameter.
    Answer cancel(const QString& query) { return call(f.time, f.port(), "POST", kCancel + query); }
    // One body for every refused cancel, so a caller cannot tell a wrong session id from a missing
    // one or from a foreign address.
    const QByteArray kNoPermission = R"({"message":"No permission"})";
};

TEST_F(CancelRouteTest, ReceiveSessionCancels)
{
    QStringList sendCancels;
    // Would accept whatever it is asked. The empty list at the end shows that it was not consulted
    // while a receive session was open.
    f.server.controller().setSendSessionCanceler([&](const QString& id, const QString& ip) {
        sendCancels << id + "@" + ip;
        return true;
    });
    const PasteResponseDto s = paste({uploadPart("a", "a.bin", 1)});

    // A foreign address is refused even when it means a send session of this device.
    const std::optional<HttpResponse> foreign =
        runTask(f.server.controller().cancelIncoming("192.168.1.77", s.sessionId));
    // Called on the controller, because a request through cancel() comes from 127.0.0.1.
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
    EXPECT_EQ(foreign->body, kNoPermission);

    EXPECT_EQ(cancel("?sessionId=wrong").body, kNoPermission);
    EXPECT_EQ(cancel("").body, kNoPermission);
    ASSERT_TRUE(session());

    const Answer cleared = cancel("?sessionId=" + s.sessionId);
    EXPECT_EQ(cleared.status, 200);
    EXPECT_FALSE(session());
    EXPECT_TRUE(sendCancels.isEmpty());
}

TEST_F(CancelRouteTest, AFinishedSessionCannotBeCanceled)
{
    const PasteResponseDto s = paste({uploadPart("a", "a.bin", 1)});
    // Failing the only file ends the session without a body being sent.
    const FileOutcome outcome = runTask(f.server.controller().failFile("gone", "a", s.sessionId));
    ASSERT_TRUE(outcome.finishedSession);
    EXPECT_EQ(outcome.finishedSession->status, SessionStatus::finishedWithErrors);
    const Answer answer = cancel("?sessionId=" + s.sessionId);
    EXPECT_EQ(answer.status, 403);
    EXPECT_EQ(answer.body, kNoPermission);
}

TEST_F(CancelRouteTest, WithoutAReceiveSessionItReachesTheSendSessions)
{
    // Accepts a single id, so the route's answer shows whether the result of the canceler is
    // passed on.
    QStringList sendCancels;
    f.server.controller().setSendSessionCanceler([&](const QString& id, const QString& ip) {
        sendCancels << id + "@" + ip;
        return id == "remote-1";
    });
    EXPECT_EQ(cancel("?sessionId=remote-1").status, 200);
    EXPECT_EQ(cancel("?sessionId=remote-2").body, kNoPermission);
    EXPECT_EQ(cancel("").body, kNoPermission);
    // Three cancels but two records: without a session id the send sessions are not asked.
    EXPECT_EQ(sendCancels, QStringList({"remote-1@127.0.0.1", "remote-2@127.0.0.1"}));
}

} // namespace

TEST_F(UploadRouteTest, AReceiptWhoseHistoryEntryCannotBeStoredIsAFailureAndKeepsTheFile)
{
    const size_t entriesBefore = f.history.state().size();
    // Makes the store fail at its next commit. The paste below must still succeed, as the history
    // entry is due only when the session ends.
    f.store->fileForTest().setBeforeCommitForTest([] { throw Error(QStringLiteral("No space left on device")); });
    const PasteResponseDto s = paste({uploadPart("a", "a.bin", 5)});
    const Answer answer = upload(s, "a", "hello");
    // Removed before the checks, so that later commits of the store work again.
    f.store->fileForTest().setBeforeCommitForTest({});

    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, errorBody("No space left on device", "WRITE_FAILED"));
    const QString saved = history() + "/" + s.sessionId + "/a.bin";
    // The content arrived whole, so the file stays on disk although the sender is told that the
    // upload failed.
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_TRUE(f.logLines().contains("[TCP] Failed to save file " + saved + ": No space left on device"))
        << f.logLines().join("\n").toStdString();
    // The entry must not remain in memory either, or the history would show something that was not
    // stored.
    EXPECT_EQ(f.history.state().size(), entriesBefore);
    // The session is over: the next paste is not blocked.
    EXPECT_TRUE(waitUntil([&] { return !session(); }));
}
