/*
 * Checks how a clipboard becomes a push: which parts are announced, which travel as files, what
 * the history keeps and when the push is refused. The helper plan calls buildPush with a fixed
 * time and counted ids, which lets part and name spell out the exact expected parts and file
 * names. The last test also passes an image through sendableImage, a coroutine, and follows its
 * buffer into the plan.
 */
#include "network/send/push_builder.h"
#include "network/transfer/part_file_names.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace loomtide;

namespace {

const QDateTime kNow = QDateTime(QDate(2026, 12, 14), QTime(20, 31, 12));

PushPlan plan(const ClipboardState& clipboard, bool preserveFormatting)
{
    // Shared by pointer so that copies of the lambda keep counting together. It is new for each
    // plan and raised before use, so the first part is always "id1".
    auto counter = std::make_shared<int>(0);
    return buildPush(
        clipboard, PushOptions{preserveFormatting, kNow, [counter] { return QStringLiteral("id%1").arg(++*counter); }});
}

SendingFile part(const QString& id, const QString& fileName, FileType type, qint64 size, std::optional<QString> preview)
{
    // Whole parts are compared, so fields not set here must have kept their defaults in the built
    // part too.
    SendingFile p;
    p.file.id = id;
    p.file.fileName = fileName;
    p.file.fileType = type;
    p.file.size = size;
    p.file.preview = std::move(preview);
    p.file.timestamp = kNow.toMSecsSinceEpoch();
    return p;
}

QString name(const char* prefix, const char* extension)
{
    return timestampedFileName(QString::fromLatin1(prefix), QString::fromLatin1(extension), kNow);
}

} // namespace

TEST(PushBuilderTest, TextInlineUpTo1024CharactersAndAsAFileBeyond)
{
    const PushPlan inlineText = plan(ClipboardState{QString(1024, 'a'), {}, {}, {}, {}}, false);
    EXPECT_FALSE(inlineText.refusal);
    EXPECT_EQ(inlineText.textId, "id1");
    EXPECT_EQ(inlineText.parts.size(), 1u);
    // An inline part carries its text in the preview and reports size 0; no file goes with it.
    EXPECT_EQ(*inlineText.parts.find("id1"), part("id1", "txt", FileType::text, 0, QString(1024, 'a')));
    EXPECT_TRUE(inlineText.files.empty());
    EXPECT_EQ(inlineText.historyText, QString(1024, 'a'));

    // 1025 characters, the last a surrogate pair: the file holds UTF-8, the history 512 units.
    const QString text = QString(511, 'b') + QStringLiteral("\U0001F600") + QString(512, 'c');
    const PushPlan longText = plan(ClipboardState{text, {}, {}, {}, {}}, false);
    // The size counts UTF-8 bytes, not QString units: 511 + 4 + 512 = 1027 bytes for 1025 units.
    EXPECT_EQ(*longText.parts.find("id1"), part("id1", "txt", FileType::text, text.toUtf8().size(), std::nullopt));
    ASSERT_EQ(longText.files.size(), 1u);
    EXPECT_EQ(longText.files[0], (PushFile{PushFile::Role::text, "id1", name("TXT", "txt"), text.toUtf8()}));
    // The emoji's two units sit at indexes 511 and 512, so a cut after 512 units would split it.
    // The history text stops one unit earlier.
    EXPECT_EQ(longText.historyText, QString(511, 'b'));
    EXPECT_FALSE(longText.historyHtml);
}

TEST(PushBuilderTest, HtmlTravelsOnlyWithTextAndWhileFormattingIsPreserved)
{
    const QString shortHtml = QStringLiteral("<b>hi</b>");
    const QString longHtml = "<p>" + QString(5000, 'h') + "</p>";

    // Text takes its id before HTML, hence "id1" and "id2" here and below.
    const PushPlan inlineHtml = plan(ClipboardState{QStringLiteral("hi"), shortHtml, {}, {}, {}}, true);
    EXPECT_EQ(inlineHtml.textId, "id1");
    EXPECT_EQ(inlineHtml.htmlId, "id2");
    EXPECT_EQ(*inlineHtml.parts.find("id2"), part("id2", "html", FileType::text, 0, shortHtml));
    EXPECT_EQ(inlineHtml.historyHtml, shortHtml);
    EXPECT_TRUE(inlineHtml.files.empty());

    // A long HTML part is a file named like HTML with the extension "txt"; its part says "html".
    const PushPlan fileHtml = plan(ClipboardState{QStringLiteral("hi"), longHtml, {}, {}, {}}, true);
    // All characters are ASCII, so the unit count equals the byte count: 3 + 5000 + 4 = 5007.
    EXPECT_EQ(*fileHtml.parts.find("id2"), part("id2", "html", FileType::text, longHtml.size(), std::nullopt));
    ASSERT_EQ(fileHtml.files.size(), 1u);
    EXPECT_EQ(fileHtml.files[0], (PushFile{PushFile::Role::html, "id2", name("HTML", "txt"), longHtml.toUtf8()}));
    // HTML sent as a file leaves no HTML in the plan's history, while the short text stays.
    EXPECT_FALSE(fileHtml.historyHtml);
    EXPECT_EQ(fileHtml.historyText, "hi");

    // The same clipboard with formatting off: the HTML is dropped entirely, not sent in some
    // shorter form.
    const PushPlan withoutFormatting = plan(ClipboardState{QStringLiteral("hi"), longHtml, {}, {}, {}}, false);
    EXPECT_EQ(withoutFormatting.parts.size(), 1u);
    EXPECT_FALSE(withoutFormatting.htmlId);
    EXPECT_TRUE(withoutFormatting.files.empty());
    EXPECT_FALSE(withoutFormatting.historyHtml);

    // HTML alone is no content.
    EXPECT_EQ(plan(ClipboardState{{}, shortHtml, {}, {}, {}}, true).refusal, PushRefusal::clipboardEmpty);
}

TEST(PushBuilderTest, AnImageTravelsAloneAsAFile)
{
    const QByteArray gif = QByteArray("GIF89a") + QByteArray(100, 'x');
    const PushPlan image =
        plan(ClipboardState{QStringLiteral("ignored"), QStringLiteral("<i>x</i>"), gif, ClipboardImageFormat::gif, {}},
             true);
    EXPECT_FALSE(image.refusal);
    // The image gets the first id although text and HTML are present, so those two did not use one
    // up.
    EXPECT_EQ(image.imageId, "id1");
    EXPECT_FALSE(image.textId);
    EXPECT_FALSE(image.htmlId);
    EXPECT_EQ(image.parts.size(), 1u);
    EXPECT_EQ(*image.parts.find("id1"), part("id1", "gif", FileType::image, gif.size(), std::nullopt));
    ASSERT_EQ(image.files.size(), 1u);
    EXPECT_EQ(image.files[0], (PushFile{PushFile::Role::image, "id1", name("IMG", "gif"), gif}));
    // The history must not mention text that was not sent.
    EXPECT_FALSE(image.historyText);
    EXPECT_FALSE(image.historyHtml);
}

TEST(PushBuilderTest, FilesAndEmptyClipboardsAreRefused)
{
    struct Case {
        const char* name;
        ClipboardState clipboard;
        PushRefusal refusal;
    };
    // The "files" case also holds text, so files lead to refusal even beside sendable content. In
    // "empty image" a format and an image are set, but zero bytes count as an empty clipboard.
    const std::vector<Case> cases = {
        {"files", ClipboardState{QStringLiteral("t"), {}, {}, {}, {QStringLiteral("/tmp/a")}},
         PushRefusal::filesNotSupported},
        {"nothing", ClipboardState{}, PushRefusal::clipboardEmpty},
        {"empty image", ClipboardState{{}, {}, QByteArray(), ClipboardImageFormat::png, {}},
         PushRefusal::clipboardEmpty},
    };
    for (const Case& c : cases) {
        const PushPlan refused = plan(c.clipboard, true);
        EXPECT_EQ(refused.refusal, c.refusal) << c.name;
        EXPECT_TRUE(refused.parts.empty()) << c.name;
        EXPECT_TRUE(refused.files.empty()) << c.name;
    }
}

TEST(PushBuilderTest, AnImageSentUnchangedKeepsTheClipboardsBuffer)
{
    const QByteArray tiff = QByteArray("II*") + QByteArray(8192, 't');
    const ClipboardState sendable =
        test::runTask(sendableImage(ClipboardState{{}, {}, tiff, ClipboardImageFormat::tiff, {}}));
    ASSERT_TRUE(sendable.image);
    // Compares addresses, not contents: QByteArray shares its buffer between copies until one is
    // modified. constData() is needed, since data() could detach and change the address being
    // checked.
    EXPECT_EQ(sendable.image->constData(), tiff.constData());
    const PushPlan image = plan(sendable, false);
    ASSERT_EQ(image.files.size(), 1u);
    // The plan's file must still point at that buffer, so a large image is not duplicated in
    // memory on its way to the upload.
    EXPECT_EQ(image.files[0].bytes.constData(), tiff.constData());
    EXPECT_EQ(image.files[0].bytes, tiff);
}
