/*
 * Pins down the value records of the application state: what counts as content, when two values
 * are equal, and the exact JSON and text forms they take. Tests build their own records, often
 * copy one and change a single field, so that a failed comparison points at that field. The JSON
 * and text forms are mostly compared as whole strings, which means that adding, renaming or moving
 * a field in a record requires the same change here. Round trips feed toJson back into fromJson
 * and rely on the record's own equality.
 */
#include "core/model/api_route.h"
#include "core/model/app_locale.h"
#include "core/model/clipboard_entry.h"
#include "core/model/clipboard_state.h"
#include "core/model/log_entry.h"
#include "core/model/nearby_devices_state.h"
#include "core/model/network_state.h"
#include "core/model/send_session_state.h"
#include "core/model/server_state.h"
#include "core/model/stored_security_context.h"
#include "core/model/theme_mode.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace loomtide {
namespace {

// English wording, as the catalogue gives it.
class EnglishSummaryTexts : public ClipboardSummaryTexts {
public:
    QString textSize(const QString& size) const override { return "Text • " + size; }
    QString imageSize(const QString& size) const override { return "Image • " + size; }
    // Only a count of exactly 1 takes the singular; the size arrives already formatted.
    QString fileCount(int count, const QString& size) const override
    {
        return QString::number(count) + (count == 1 ? " file • " : " files • ") + size;
    }
    QString empty() const override { return "Empty"; }
};

TEST(ClipboardStateTest, ContentRulesAndDescription)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.bin");
    {
        // The inner scope closes the file, which puts its 2048 bytes on disk before any size is
        // read.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'x'));
    }
    struct Case {
        const char* name;
        ClipboardState state;
        bool isText;
        bool hasContent;
        QString described;
    };
    // 1536 bytes are 1.5 KB, so the expected "2 KB" shows that sizes are rounded to whole units.
    const QByteArray image(1536, 'i');
    // Sizes of text count UTF-8 bytes: "héllo" has five letters but é takes two bytes, hence 6 B.
    // HTML alone is not content. The description prefers files to an image and an image to text,
    // and isText holds only when text has neither beside it. A path that does not exist still
    // counts as a file but adds no size, so 2048 + 0 gives "2 files • 2 KB".
    const std::vector<Case> cases = {
        {"empty", {}, false, false, "Empty"},
        {"text", {QString("héllo"), {}, {}, {}, {}}, true, true, "Text • 6 B"},
        {"html only", {{}, QString("<b>x</b>"), {}, {}, {}}, false, false, "Empty"},
        {"text and image", {QString("x"), {}, image, ClipboardImageFormat::png, {}}, false, true, "Image • 2 KB"},
        {"text and files", {QString("x"), {}, {}, {}, {file, dir.filePath("missing")}}, false, true, "2 files • 2 KB"},
        {"image and file", {{}, {}, image, ClipboardImageFormat::png, {file}}, false, true, "1 file • 2 KB"},
    };
    const EnglishSummaryTexts texts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.state.isText(), c.isText);
        EXPECT_EQ(c.state.hasContent(), c.hasContent);
        EXPECT_EQ(c.state.describe(texts), c.described);
    }
}

TEST(ClipboardStateTest, TextPreviewCutsLongTextWithoutSplittingPairs)
{
    ClipboardState s;
    // Without text there is no preview at all, as opposed to an empty one.
    EXPECT_FALSE(s.textPreview());
    // The limit of 20,480 UTF-16 units is inclusive: this length comes back unchanged, and one
    // unit more is cut to 20,480 with the mark added.
    s.text = QString(20480, 'a');
    EXPECT_EQ(s.textPreview(), s.text);
    s.text = QString(20481, 'a');
    EXPECT_EQ(s.textPreview(), QString(20480, 'a') + "\n...");
    // A surrogate pair across the cut stays whole: the cut falls before it.
    s.text = QString(20479, 'a') + QString::fromUcs4(U"\U0001F600") + "b";
    // The pair takes units 20,480 and 20,481, so a cut at the limit would keep only its first
    // half. The preview gives up that unit and keeps 20,479.
    EXPECT_EQ(s.textPreview(), QString(20479, 'a') + "\n...");
}

TEST(ClipboardStateTest, TextFormShowsSizesAndShortText)
{
    ClipboardState s{
        QString(100, 'x'), QString(2048, 'h'), QByteArray(1024, 'i'), ClipboardImageFormat::jpeg, {"/tmp/a", "/tmp/b"}};
    // Text is cut to 64 characters with no mark, and HTML and image appear only as sizes. The
    // format is printed as its file extension, jpg, and not as the enumerator's name.
    EXPECT_EQ(toString(s), "ClipboardState(text: " + QString(64, 'x') +
                               ", html: 2 KB, image: 1 KB, imageFormat: jpg, files: [/tmp/a, /tmp/b])");
    // Absent values print as null, but the file list is never absent and prints as [].
    EXPECT_EQ(toString(ClipboardState{}),
              "ClipboardState(text: null, html: null, image: null, imageFormat: null, files: [])");
}

ClipboardEntry sampleEntry()
{
    ClipboardEntry e;
    e.id = "e1";
    e.text = "hi";
    e.htmlFile = "History/x.html";
    e.files = {"History/s/a.txt"};
    e.timestamp = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    e.fingerprint = "fp";
    // Decoding takes an absent value as true, so false is what shows whether the field survives a
    // round trip.
    e.pasted = false;
    return e;
}

TEST(ClipboardEntryTest, GoldenJsonAndRoundTrip)
{
    const ClipboardEntry e = sampleEntry();
    // Unset fields are written as null and not left out, and the timestamp carries milliseconds
    // even when they are zero.
    EXPECT_EQ(e.toJson().dump(),
              R"({"id":"e1","text":"hi","textFile":null,"html":null,"htmlFile":"History/x.html","imageFile":null,)"
              R"("files":["History/s/a.txt"],"timestamp":"2025-03-01T09:30:00.000Z","fingerprint":"fp",)"
              R"("alias":null,"pasted":false})");
    EXPECT_EQ(ClipboardEntry::fromJson(e.toJson()), e);
    EXPECT_EQ(toString(e), "ClipboardEntry(id: e1, text: hi, textFile: null, html: null, htmlFile: History/x.html, "
                           "imageFile: null, files: [History/s/a.txt], timestamp: 2025-03-01 09:30:00.000Z, "
                           "fingerprint: fp, alias: null, pasted: false)");
}

TEST(ClipboardEntryTest, LenientDecoding)
{
    // Only id and timestamp are given. A record without "pasted" counts as pasted, and one without
    // "files" has an empty list.
    const auto minimal = ClipboardEntry::fromJson(Json::parse(R"({"id":"a","timestamp":"2025-03-01T09:30:00.000Z"})"));
    EXPECT_TRUE(minimal.pasted);
    EXPECT_TRUE(minimal.files.isEmpty());
    EXPECT_FALSE(minimal.text);
    EXPECT_EQ(minimal.timestamp.toMSecsSinceEpoch(), 1740821400000);

    // A timestamp may also be a number of milliseconds since 1970; this one is the same moment as
    // the ISO text above.
    const auto fromMillis =
        ClipboardEntry::fromJson(Json::parse(R"({"id":"a","timestamp":1740821400000,"pasted":true})"));
    EXPECT_EQ(fromMillis.timestamp.toMSecsSinceEpoch(), 1740821400000);
    EXPECT_TRUE(fromMillis.pasted);

    // Each text is valid JSON, so the refusal comes from decoding the record. The timestamp is
    // absent, null, unreadable, of the wrong kind or out of range, including a five-digit year. In
    // the last text it is "files" that is wrong, being a string instead of a list.
    for (const char* bad :
         {R"({"id":"a"})", R"({"id":"a","timestamp":null})", R"({"id":"a","timestamp":"soon"})",
          R"({"id":"a","timestamp":[1]})", R"({"id":"a","timestamp":100000000000000000})",
          R"({"id":"a","timestamp":"+12345-01-01T00:00:00Z"})", R"({"id":"a","timestamp":"2025-03-01","files":"x"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ClipboardEntry::fromJson(Json::parse(bad)), JsonDecodeError);
    }
}

TEST(ClipboardEntryTest, IsEmptyIgnoresHtml)
{
    ClipboardEntry e;
    EXPECT_TRUE(e.isEmpty());
    e.htmlFile = "x.html";
    EXPECT_TRUE(e.isEmpty());
    // Each field is taken away before the next is set, so every check depends on one field alone.
    e.htmlFile.reset();
    e.html = "<b>";
    EXPECT_TRUE(e.isEmpty());
    e.files = {"f"};
    EXPECT_FALSE(e.isEmpty());
    e.files.clear();
    e.imageFile = "i.png";
    EXPECT_FALSE(e.isEmpty());
}

TEST(LogEntryTest, JsonAndTextForm)
{
    // The last two arguments are 1 second and 5 milliseconds; the latter must be padded to .005,
    // not written as .5.
    const LogEntry e{QDateTime(QDate(2025, 3, 1), QTime(9, 30, 1, 5), Qt::UTC), "Line"};
    EXPECT_EQ(e.toJson().dump(), R"({"timestamp":"2025-03-01T09:30:01.005Z","log":"Line"})");
    EXPECT_EQ(LogEntry::fromJson(e.toJson()), e);
    EXPECT_EQ(toString(e), "LogEntry(timestamp: 2025-03-01 09:30:01.005Z, log: Line)");
}

// Adds nothing to its base; the tests need only two separate objects to tell apart.
class FakeServer : public ListeningServer {};

TEST(StateRecordsTest, HandlesCompareByIdentity)
{
    auto server = std::make_shared<FakeServer>();
    ServerState a{server, "Desk", 41282, {}, {}, {}, {}};
    ServerState b = a;
    EXPECT_EQ(a, b);
    // The new server has no content that differs from the old one, so the inequality can come only
    // from its being another object.
    b.httpServer = std::make_shared<FakeServer>();
    EXPECT_NE(a, b);

    // Starting again from a removes the server difference, which leaves the handler as the only
    // thing compared.
    b = a;
    a.pairResponseHandler = OneShot<bool>();
    b.pairResponseHandler = OneShot<bool>();
    EXPECT_NE(a, b);
    // Copies of one handler are equal, whereas two built separately are not, even though neither
    // has been used.
    b.pairResponseHandler = a.pairResponseHandler;
    EXPECT_EQ(a, b);

    SendSessionState s1{"s", {}, SessionStatus::waiting, Device{}, {}, {}, {}, CancelToken(), {}};
    SendSessionState s2 = s1;
    EXPECT_EQ(s1, s2);
    // A token created afresh is unequal to the copied one, which makes the whole session state
    // unequal.
    s2.cancelToken = CancelToken();
    EXPECT_NE(s1, s2);
}

TEST(StateRecordsTest, CopyWithClearsOrKeepsSession)
{
    ServerState state{nullptr, "Desk", 1, ReceiveSessionState{}, QString("fp"), {}, QString("c")};
    state.session->sessionId = "r1";
    ServerState kept = state;
    // Clearing one optional field of a copy must leave its session as it was; the second copy does
    // the reverse and drops only the session.
    kept.copyId.reset();
    EXPECT_EQ(kept.session, state.session);
    ServerState cleared = state;
    cleared.session.reset();
    EXPECT_FALSE(cleared.session);
    EXPECT_NE(cleared, state);
}

TEST(StateRecordsTest, SessionFilesCompareThroughTheDescriptor)
{
    FileDescriptor f{"a", "png", 1, FileType::image, {}, {}, 10, {}, {}};
    SendingFile one{f, FileStatus::queue, {}, QByteArray("abc"), {}, {}, {}};
    SendingFile two = one;
    // The descriptor's equality passes over the timestamp, so 10 against 99 still compares equal,
    // while a change of status does not.
    two.file.timestamp = 99;
    EXPECT_EQ(one, two);
    two.status = FileStatus::sending;
    EXPECT_NE(one, two);
    // The thumbnail is printed as its byte count, 3 for "abc", and not as its contents.
    EXPECT_EQ(toString(one), "SendingFile(file: FileDescriptor(id: a, fileName: png, size: 1, fileType: "
                             "FileType.image, hash: null, preview: null, timestamp: 10, fingerprint: null, "
                             "alias: null), status: FileStatus.queue, token: null, thumbnail: 3, path: null, "
                             "bytes: null, errorMessage: null)");
}

TEST(StateRecordsTest, DefaultTextForms)
{
    EXPECT_EQ(toString(NetworkState{}), "NetworkState(localIps: [], initialized: false)");
    NearbyDevicesState nearby;
    nearby.runningIps = {"10.0.0.1"};
    nearby.devices.insertOrAssign("10.0.0.9", Device{"10.0.0.9", 1, "f", "A", {}, DeviceType::ios});
    nearby.discoverable = true;
    EXPECT_EQ(toString(nearby), "NearbyDevicesState(runningIps: [10.0.0.1], devices: {10.0.0.9: Device(ip: 10.0.0.9, "
                                "port: 1, fingerprint: f, alias: A, deviceModel: null, deviceType: DeviceType.ios)}, "
                                "scanningNow: false, discoverable: true)");
    const QString security = toString(StoredSecurityContext{"SECRETKEY", "CERT", "hash"});
    // The text form must leave the key out while still showing the certificate hash.
    EXPECT_FALSE(security.contains("SECRETKEY"));
    EXPECT_TRUE(security.contains("certificateHash: hash"));
}

TEST(EnumerationsTest, TextFormsAndNames)
{
    EXPECT_EQ(toString(FileStatus::skipped), "FileStatus.skipped");
    EXPECT_EQ(toString(SessionStatus::canceledByReceiver), "SessionStatus.canceledByReceiver");
    EXPECT_EQ(toString(ThemeMode::dark), "ThemeMode.dark");
    EXPECT_EQ(themeModeFromName("light"), ThemeMode::light);
    // Theme names are matched with case, unlike the image extensions tested below, where "PNG" and
    // "Svg" are recognised.
    EXPECT_FALSE(themeModeFromName("Light"));
    EXPECT_EQ(toString(AppLocale::zhHant), "AppLocale.zhHant");
    EXPECT_EQ(localeTag(AppLocale::zhHans), "zh-Hans");
    EXPECT_EQ(toString(ApiRoute::upload), "ApiRoute.upload");
    EXPECT_EQ(apiRoutePath(ApiRoute::info), "/corvel/vantor/info");
    EXPECT_EQ(toString(ClipboardImageFormat::heif), "ClipboardImageFormat.heif");
}

TEST(EnumerationsTest, ImageFormatExtensions)
{
    EXPECT_EQ(imageFormatExtension(ClipboardImageFormat::jpeg), "jpg");
    EXPECT_EQ(imageFormatExtension(ClipboardImageFormat::tiff), "tiff");
    // The mapping is not one to one: jpg and jpeg both give jpeg, and so does whatever is not
    // recognised, here the empty text, "raw" and "tif".
    const std::vector<std::pair<QString, ClipboardImageFormat>> cases = {
        {"PNG", ClipboardImageFormat::png},  {"gif", ClipboardImageFormat::gif},   {"heif", ClipboardImageFormat::heif},
        {"jpg", ClipboardImageFormat::jpeg}, {"jpeg", ClipboardImageFormat::jpeg}, {"tif", ClipboardImageFormat::jpeg},
        {"", ClipboardImageFormat::jpeg},    {"raw", ClipboardImageFormat::jpeg},  {"Svg", ClipboardImageFormat::svg},
    };
    for (const auto& [ext, format] : cases)
        EXPECT_EQ(imageFormatForExtension(ext), format) << ext.toStdString();
}

} // namespace
} // namespace loomtide
