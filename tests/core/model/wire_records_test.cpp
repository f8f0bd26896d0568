#include "core/model/copy_dto.h"
#include "core/model/device.h"
#include "core/model/favorite_device.h"
#include "core/model/file_descriptor.h"
#include "core/model/notify_dto.h"
#include "core/model/pair_dto.h"
#include "core/model/paste_request_dto.h"
#include "core/model/paste_response_dto.h"
#include "core/model/register_dto.h"

#include <gtest/gtest.h>

#include <functional>

namespace loomtide {
namespace {

std::string dump(const Json& json)
{
    return json.dump();
}

RegisterDto sampleRegister()
{
    return RegisterDto{"Desk", std::nullopt, DeviceType::windows, "ab12", 41282, "L10"};
}

FavoriteDevice sampleFavorite()
{
    FavoriteDevice d;
    d.id = "tok1";
    d.fingerprint = "fp";
    d.ip = "192.168.1.5";
    d.port = 41282;
    d.alias = "Laptop";
    d.deviceType = DeviceType::linux;
    return d;
}

TEST(WireRecordsTest, GoldenJsonKeepsKeyOrderAndWritesNulls)
{
    PasteRequestDto paste;
    paste.pairId = "p";
    paste.textId = "t";
    paste.files.insertOrAssign("t", FileDescriptor{"t", "txt", 0, FileType::text, {}, QString("hi"), 5, {}, {}});

    PasteResponseDto response{"s1", {{"z", "tok-z"}, {"a", "tok-a"}}};

    const std::vector<std::pair<std::string, std::string>> cases = {
        {dump(sampleRegister().toJson()),
         R"({"alias":"Desk","deviceModel":null,"deviceType":"windows","fingerprint":"ab12","port":41282,"version":"L10"})"},
        {dump(sampleFavorite().toJson()),
         R"({"id":"tok1","fingerprint":"fp","ip":"192.168.1.5","port":41282,"alias":"Laptop","deviceType":"linux",)"
         R"("deviceModel":null,"pairId":null,"allowCopy":true,"allowPaste":true,"hideDevice":false,"editedAlias":null})"},
        {dump(PairDto{sampleRegister(), "pid"}.toJson()),
         R"({"info":{"alias":"Desk","deviceModel":null,"deviceType":"windows","fingerprint":"ab12","port":41282,)"
         R"("version":"L10"},"pairId":"pid"})"},
        {dump(CopyDto{"p", "c"}.toJson()), R"({"pairId":"p","copyId":"c"})"},
        {dump(NotifyDto{"p", 3, std::nullopt}.toJson()), R"({"pairId":"p","code":3,"text":null})"},
        {dump(paste.toJson()),
         R"({"pairId":"p","copyId":null,"textId":"t","htmlId":null,"imageId":null,"files":{"t":{"id":"t",)"
         R"("fileName":"txt","size":0,"fileType":"text/plain","preview":"hi","timestamp":5}}})"},
        {dump(response.toJson()), R"({"sessionId":"s1","files":{"z":"tok-z","a":"tok-a"}})"},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);
}

TEST(WireRecordsTest, EditedAliasIsTheLastKey)
{
    FavoriteDevice d = sampleFavorite();
    d.editedAlias = "Mine";
    d.pairId = "peer-token";
    const Json json = d.toJson();
    ASSERT_EQ(json.size(), 12u);
    EXPECT_EQ(std::prev(json.end()).key(), "editedAlias");
    EXPECT_EQ(FavoriteDevice::fromJson(json), d);
}

TEST(WireRecordsTest, RoundTrips)
{
    PasteRequestDto paste;
    paste.pairId = "p";
    paste.copyId = "c";
    paste.imageId = "i";
    paste.files.insertOrAssign("i", FileDescriptor{"i", "png", 10, FileType::image, {}, {}, 1, {}, {}});
    EXPECT_EQ(PasteRequestDto::fromJson(paste.toJson()), paste);
    EXPECT_EQ(RegisterDto::fromJson(sampleRegister().toJson()), sampleRegister());
    EXPECT_EQ(PairDto::fromJson(PairDto{sampleRegister(), "x"}.toJson()), (PairDto{sampleRegister(), "x"}));
    EXPECT_EQ(NotifyDto::fromJson(NotifyDto{"p", 2, QString("t")}.toJson()), (NotifyDto{"p", 2, QString("t")}));
    PasteResponseDto response{"s", {{"b", "1"}, {"a", "2"}}};
    EXPECT_EQ(PasteResponseDto::fromJson(response.toJson()), response);
}

TEST(WireRecordsTest, LenientDecoding)
{
    const char* fav = R"("id":"t","fingerprint":"f","ip":"1.2.3.4","alias":"A","deviceType":"mac")";
    auto favorite = [&](const std::string& extra) { return "{" + std::string(fav) + "," + extra + "}"; };
    const std::vector<std::pair<std::string, std::function<void(const Json&)>>> ok = {
        {favorite(R"("port":41282.0)"), [](const Json& j) { EXPECT_EQ(FavoriteDevice::fromJson(j).port, 41282); }},
        {favorite(R"("port":"41282")"), [](const Json& j) { EXPECT_EQ(FavoriteDevice::fromJson(j).port, 41282); }},
        {favorite(R"("port":1)"),
         [](const Json& j) {
             const auto d = FavoriteDevice::fromJson(j);
             EXPECT_TRUE(d.allowCopy);
             EXPECT_TRUE(d.allowPaste);
             EXPECT_FALSE(d.hideDevice);
             EXPECT_FALSE(d.pairId);
             EXPECT_FALSE(d.deviceModel);
             EXPECT_FALSE(d.editedAlias);
             EXPECT_EQ(d.deviceType, DeviceType::mac);
         }},
        {favorite(R"("port":1,"allowCopy":null,"allowPaste":false,"hideDevice":true,"extra":[1,2])"),
         [](const Json& j) {
             const auto d = FavoriteDevice::fromJson(j);
             EXPECT_TRUE(d.allowCopy);
             EXPECT_FALSE(d.allowPaste);
             EXPECT_TRUE(d.hideDevice);
         }},
        {favorite(R"("port":1,"allowCopy":0,"allowPaste":"true","hideDevice":2)"),
         [](const Json& j) {
             const auto d = FavoriteDevice::fromJson(j);
             EXPECT_FALSE(d.allowCopy);
             EXPECT_TRUE(d.allowPaste);
             EXPECT_TRUE(d.hideDevice);
         }},
        {favorite(R"("port":1,"allowCopy":"yes")"),
         [](const Json& j) { EXPECT_FALSE(FavoriteDevice::fromJson(j).allowCopy); }},
        {R"({"alias":"A","fingerprint":"f","version":"L10","deviceType":"tv"})",
         [](const Json& j) {
             const auto d = RegisterDto::fromJson(j);
             EXPECT_EQ(d.deviceType, DeviceType::unknown);
             EXPECT_FALSE(d.port);
             EXPECT_FALSE(d.deviceModel);
         }},
        {R"({"alias":"A","fingerprint":"f","version":"L10","deviceType":null,"port":null})",
         [](const Json& j) {
             const auto d = RegisterDto::fromJson(j);
             EXPECT_FALSE(d.deviceType);
             EXPECT_EQ(Device::fromRegisterDto(d, "1.1.1.1", 9).deviceType, DeviceType::unknown);
         }},
        {R"({"alias":7,"fingerprint":true,"version":1.5})",
         [](const Json& j) {
             const auto d = RegisterDto::fromJson(j);
             EXPECT_EQ(d.alias, "7");
             EXPECT_EQ(d.fingerprint, "true");
             EXPECT_EQ(d.version, "1.5");
         }},
        {R"({"pairId":"p","code":"2"})",
         [](const Json& j) {
             const auto d = NotifyDto::fromJson(j);
             EXPECT_EQ(d.code, 2);
             EXPECT_FALSE(d.text);
         }},
        {R"({"pairId":"p"})", [](const Json& j) { EXPECT_TRUE(PasteRequestDto::fromJson(j).files.empty()); }},
    };
    for (const auto& [text, check] : ok) {
        SCOPED_TRACE(text);
        check(Json::parse(text));
    }

    const std::vector<std::pair<std::string, std::function<void(const Json&)>>> failing = {
        {R"({"fingerprint":"f","ip":"1","port":1,"alias":"A","deviceType":"mac"})",
         [](const Json& j) { FavoriteDevice::fromJson(j); }},
        {favorite(R"("port":"many")"), [](const Json& j) { FavoriteDevice::fromJson(j); }},
        {favorite(R"("port":true)"), [](const Json& j) { FavoriteDevice::fromJson(j); }},
        {favorite(R"("port":1e300)"), [](const Json& j) { FavoriteDevice::fromJson(j); }},
        {R"({"pairId":"p","text":"x"})", [](const Json& j) { NotifyDto::fromJson(j); }},
        {R"({"pairId":"p","code":null})", [](const Json& j) { NotifyDto::fromJson(j); }},
        {R"({"pairId":null,"copyId":"c"})", [](const Json& j) { CopyDto::fromJson(j); }},
        {R"({"pairId":"p"})", [](const Json& j) { PairDto::fromJson(j); }},
        {R"({"sessionId":"s"})", [](const Json& j) { PasteResponseDto::fromJson(j); }},
        {R"({"pairId":"p","files":[1]})", [](const Json& j) { PasteRequestDto::fromJson(j); }},
        {R"([1,2])", [](const Json& j) { RegisterDto::fromJson(j); }},
        // A text given as a value nested deeper than any real one is refused, not printed.
        {R"({"alias":)" + std::string(65, '[') + std::string(65, ']') + R"(,"fingerprint":"f","version":"L10"})",
         [](const Json& j) { RegisterDto::fromJson(j); }},
    };
    for (const auto& [text, decode] : failing) {
        SCOPED_TRACE(text);
        EXPECT_THROW(decode(Json::parse(text)), JsonDecodeError);
    }
}

TEST(WireRecordsTest, DecodeErrorNamesRecordAndField)
{
    try {
        NotifyDto::fromJson(Json::parse(R"({"pairId":"p"})"));
        FAIL();
    } catch (const JsonDecodeError& e) {
        EXPECT_TRUE(e.message().startsWith("NotifyDto.code")) << e.message().toStdString();
    }
}

TEST(WireRecordsTest, FileDescriptorIsStrict)
{
    const std::string base = R"("id":"a","fileName":"x.png")";
    struct Case {
        std::string json;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"{" + base + R"(,"size":3,"fileType":"image/png"})", true},
        {"{" + base + R"(,"size":3,"fileType":"image/png","hash":null,"timestamp":7,"extra":1})", true},
        {"{" + base + R"(,"size":41282.0,"fileType":"image/png"})", false},
        {"{" + base + R"(,"size":"41282","fileType":"image/png"})", false},
        {"{" + base + R"(,"fileType":"image/png"})", false},
        {"{" + base + R"(,"size":null,"fileType":"image/png"})", false},
        {"{" + base + R"(,"size":3})", false},
        {"{" + base + R"(,"size":3,"fileType":5})", false},
        {R"({"id":7,"fileName":"x","size":3,"fileType":"image"})", false},
        {"{" + base + R"(,"size":3,"fileType":"image/png","preview":5})", false},
        {"{" + base + R"(,"size":3,"fileType":"image/png","timestamp":"5"})", false},
        {"{" + base + R"(,"size":3,"fileType":"image/png","timestamp":1.5})", false},
        {"{" + base + R"(,"size":18446744073709551615,"fileType":"image/png"})", false},
        // Sizes no upload can meet: below zero, or beyond what a JSON number holds exactly.
        {"{" + base + R"(,"size":0,"fileType":"image/png"})", true},
        {"{" + base + R"(,"size":-1,"fileType":"image/png"})", false},
        {"{" + base + R"(,"size":-5,"fileType":"image/png"})", false},
        {"{" + base + R"(,"size":-9223372036854775808,"fileType":"image/png"})", false},
        {"{" + base + R"(,"size":9007199254740991,"fileType":"image/png"})", true},
        {"{" + base + R"(,"size":9007199254740992,"fileType":"image/png"})", false},
        {"{" + base + R"(,"size":9223372036854775807,"fileType":"image/png"})", false},
        {R"("text")", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.ok)
            EXPECT_NO_THROW(FileDescriptor::fromJson(Json::parse(c.json)));
        else
            EXPECT_THROW(FileDescriptor::fromJson(Json::parse(c.json)), JsonDecodeError);
    }
    // A bad descriptor fails the whole request.
    EXPECT_THROW(PasteRequestDto::fromJson(Json::parse(R"({"pairId":"p","files":{"a":{"id":"a"}}})")), JsonDecodeError);
}

TEST(WireRecordsTest, FileDescriptorJsonLeavesAbsentFieldsOut)
{
    FileDescriptor f{"a", "song.mp3", 9, FileType::audio, {}, {}, {}, {}, {}};
    EXPECT_EQ(f.toJson().dump(), R"({"id":"a","fileName":"song.mp3","size":9,"fileType":"audio/mpeg"})");
    // audio travels as a MIME type that reads back as other.
    EXPECT_EQ(FileDescriptor::fromJson(f.toJson()).fileType, FileType::other);
    EXPECT_NE(FileDescriptor::fromJson(f.toJson()), f);

    FileDescriptor image{"b", "png", 9, FileType::image, QString("h"), {}, 12, QString("fp"), QString("al")};
    EXPECT_EQ(image.toJson().dump(),
              R"({"id":"b","fileName":"png","size":9,"fileType":"image/png","hash":"h","timestamp":12,)"
              R"("fingerprint":"fp","alias":"al"})");
    const FileDescriptor back = FileDescriptor::fromJson(image.toJson());
    EXPECT_EQ(back, image);
    EXPECT_EQ(back.timestamp, 12);
    EXPECT_EQ(back.alias, QString("al"));
}

TEST(WireRecordsTest, FileDescriptorEqualityAndHashIgnoreSenderFields)
{
    FileDescriptor a{"a", "txt", 0, FileType::text, {}, QString("x"), 1, QString("f1"), QString("n1")};
    FileDescriptor b = a;
    b.timestamp = 2;
    b.fingerprint.reset();
    b.alias = QString("other");
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.preview.reset();
    EXPECT_NE(a, b);
}

TEST(WireRecordsTest, MimeTypeOf)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"png", "image/png"},
        {"photo.PNG", "image/png"},
        {"PNG", "application/octet-stream"},
        {"archive.", "application/octet-stream"},
        {"a.jpeg", "image/jpeg"},
        {"jpg", "image/jpeg"},
        {"x.tif", "image/tiff"},
        {"x.svg", "image/svg+xml"},
        {"ico", "image/x-icon"},
        {"heic", "image/heic"},
        {"txt", "text/plain"},
        {"html", "text/html"},
        {"doc.pdf", "application/pdf"},
        {"app.apk", "application/vnd.android.package-archive"},
        {"clip.mp4", "video/mp4"},
        {"song.mp3", "audio/mpeg"},
        {"data.unknownext", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& [name, mime] : cases)
        EXPECT_EQ(mimeTypeOf(name), mime) << name.toStdString();
}

TEST(WireRecordsTest, FileTypeFromWire)
{
    const std::vector<std::pair<QString, FileType>> cases = {
        {"image/heic", FileType::image},
        {"video/mp4", FileType::video},
        {"text/html", FileType::text},
        {"audio/mpeg", FileType::other},
        {"application/pdf", FileType::pdf},
        {"application/vnd.android.package-archive", FileType::apk},
        {"application/zip", FileType::other},
        {"pdf", FileType::pdf},
        {"audio", FileType::audio},
        {"PDF", FileType::other},
        {"", FileType::other},
    };
    for (const auto& [text, type] : cases)
        EXPECT_EQ(fileTypeFromWire(text), type) << text.toStdString();
}

TEST(WireRecordsTest, DeviceTypeNamesAndTextForms)
{
    EXPECT_EQ(deviceTypeFromName("thisDevice"), DeviceType::thisDevice);
    EXPECT_EQ(deviceTypeFromName("Windows"), DeviceType::unknown);
    EXPECT_EQ(static_cast<int>(DeviceType::windows), 3);
    EXPECT_EQ(toString(DeviceType::windows), "DeviceType.windows");
    EXPECT_EQ(toString(FileType::apk), "FileType.apk");
}

TEST(WireRecordsTest, DeviceFromRegisterDtoPicksUsablePort)
{
    const std::vector<std::pair<std::optional<qint64>, int>> cases = {{0, 9},         {65536, 9}, {std::nullopt, 9},
                                                                      {65535, 65535}, {1, 1},     {-5, 9}};
    for (const auto& [dtoPort, expected] : cases) {
        RegisterDto dto = sampleRegister();
        dto.port = dtoPort;
        EXPECT_EQ(Device::fromRegisterDto(dto, "10.0.0.2", 9).port, expected);
    }
    const Device d = Device::fromRegisterDto(sampleRegister(), "10.0.0.2", 9);
    EXPECT_EQ(d, (Device{"10.0.0.2", 41282, "ab12", "Desk", std::nullopt, DeviceType::windows}));
    EXPECT_EQ(toString(d), "Device(ip: 10.0.0.2, port: 41282, fingerprint: ab12, alias: Desk, deviceModel: null, "
                           "deviceType: DeviceType.windows)");
}

TEST(WireRecordsTest, FavoriteToDeviceDropsEditedAlias)
{
    FavoriteDevice f = sampleFavorite();
    f.editedAlias = "Mine";
    f.deviceModel = "X1";
    EXPECT_EQ(f.toDevice("10.1.1.1"), (Device{"10.1.1.1", 41282, "fp", "Laptop", QString("X1"), DeviceType::linux}));
}

TEST(WireRecordsTest, PreviewsAndFilesToReceive)
{
    PasteRequestDto dto;
    dto.pairId = "p";
    dto.textId = "t";
    dto.htmlId = "h";
    dto.imageId = "i";
    dto.files.insertOrAssign("t", FileDescriptor{"t", "txt", 0, FileType::text, {}, QString("hello"), {}, {}, {}});
    dto.files.insertOrAssign("h", FileDescriptor{"h", "html", 5000, FileType::text, {}, {}, {}, {}, {}});
    dto.files.insertOrAssign("i", FileDescriptor{"i", "png", 10, FileType::image, {}, {}, {}, {}, {}});
    auto ids = [](const std::vector<FileDescriptor>& files) {
        QStringList out;
        for (const auto& f : files)
            out << f.id;
        return out;
    };
    EXPECT_EQ(dto.textPreview(), QString("hello"));
    EXPECT_FALSE(dto.htmlPreview());
    EXPECT_EQ(ids(dto.filesToReceive(true)), QStringList({"h", "i"}));
    EXPECT_EQ(ids(dto.filesToReceive(false)), QStringList({"i"}));

    dto.files.find("h")->preview = "<b>x</b>";
    EXPECT_EQ(dto.htmlPreview(), QString("<b>x</b>"));
    EXPECT_EQ(ids(dto.filesToReceive(true)), QStringList({"i"}));
    EXPECT_EQ(ids(dto.filesToReceive(false)), QStringList({"i"}));

    // The text part without a preview travels as a file; ids not in files give no preview.
    dto.files.find("t")->preview.reset();
    dto.htmlId = "missing";
    EXPECT_FALSE(dto.textPreview());
    EXPECT_FALSE(dto.htmlPreview());
    EXPECT_EQ(ids(dto.filesToReceive(true)), QStringList({"t", "h", "i"}));
    EXPECT_EQ(ids(dto.filesToReceive(false)), QStringList({"t", "h", "i"}));
}

TEST(WireRecordsTest, DecodedMapsKeepTheOrderOfTheText)
{
    const auto dto = PasteRequestDto::fromJson(
        Json::parse(R"({"pairId":"p","files":{"z":{"id":"z","fileName":"a.png","size":1,"fileType":"image/png"},)"
                    R"("a":{"id":"a","fileName":"b.png","size":1,"fileType":"image/png"},)"
                    R"("m":{"id":"m","fileName":"c.png","size":1,"fileType":"image/png"}}})"));
    QStringList order;
    for (const auto& f : dto.filesToReceive(true))
        order << f.id;
    EXPECT_EQ(order, QStringList({"z", "a", "m"}));
}

TEST(WireRecordsTest, CodecRegistrationIsIdempotent)
{
    registerFileDescriptorCodec();
    registerFileDescriptorCodec();
    EXPECT_TRUE(isFileDescriptorCodecRegistered());
}

} // namespace
} // namespace loomtide
