/*
 * Exercises the clipboard service against an in-memory clipboard, a UI object that records its
 * calls, and fixed English wording. A test prepares content, an answer or a failure on those
 * parts, calls the service, and then compares what came back, what the clipboard holds now, or
 * which calls and log records were made. The table tests build a new fixture for each case, so a
 * queued answer or a set failure cannot reach the next one. Flows that take a navigator context
 * are run through test::runTask, and the checks come after it.
 */
#include "core/clipboard/memory_clipboard_access.h"
#include "core/clipboard/system_clipboard.h"
#include "english_clipboard_texts.h"
#include "harness/recording_ui_services.h"
#include "log_capture.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace loomtide;
namespace mime = loomtide::clipboard_mime;

namespace {

// The service stands last because members are built in declaration order and destroyed in reverse:
// the three parts it is given exist before it and outlive it.
struct SystemClipboardFixture {
    MemoryClipboardAccess access;
    RecordingUiServices ui;
    test::EnglishClipboardTexts texts;
    SystemClipboard clipboard{access, ui, texts};
};

ClipboardContent content(std::vector<std::pair<QString, ClipboardData>> formats)
{
    return ClipboardContent{std::move(formats)};
}

} // namespace

TEST(SystemClipboard, ReadsClipboardContentsIntoState)
{
    struct Case {
        const char* name;
        ClipboardContent content;
        ClipboardState expected;
    };
    // A hex escape swallows every hex digit that follows, so the next character must not be one:
    // here P ends \x89 and the blank ends \xd8.
    const QByteArray png("\x89PNG bytes");
    const QByteArray jpeg("\xff\xd8 jpeg bytes");
    // In the URI list the # line and the https line give no path and %20 becomes a blank, which
    // leaves two files, and the PNG beside them is not reported. Text names a file only when all
    // of it is one file URI; a blank or a second line leaves plain text. JPEG listed ahead of PNG
    // still gives PNG, so preference decides and not list order. A TIFF without bytes sets the
    // format but no image, while empty text and HTML count as absent.
    const std::vector<Case> cases = {
        {"empty clipboard", content({}), ClipboardState{}},
        {"files stop image reading",
         content(
             {{mime::kUriList, "# copied\r\nfile:///tmp/a.txt\r\nfile:///tmp/b%20c.png\r\nhttps://example.org/x\r\n"},
              {mime::kPng, png}}),
         ClipboardState{.files = {"/tmp/a.txt", "/tmp/b c.png"}}},
        {"text that is a file URI also names the file", content({{mime::kText, "file:///tmp/a.txt"}}),
         ClipboardState{.text = "file:///tmp/a.txt", .files = {"/tmp/a.txt"}}},
        {"a web address adds no file", content({{mime::kText, "https://example.org/a"}}),
         ClipboardState{.text = "https://example.org/a"}},
        {"a scheme in capitals is a scheme", content({{mime::kText, "FILE:///tmp/a.txt"}}),
         ClipboardState{.text = "FILE:///tmp/a.txt", .files = {"/tmp/a.txt"}}},
        {"a file URI with a blank is text only", content({{mime::kText, "file:///tmp/a b.txt"}}),
         ClipboardState{.text = "file:///tmp/a b.txt"}},
        {"a file URI followed by more lines is text only", content({{mime::kText, "file:///tmp/a.txt\nnotes"}}),
         ClipboardState{.text = "file:///tmp/a.txt\nnotes"}},
        {"a file URI after a blank is text only", content({{mime::kText, " file:///tmp/a.txt"}}),
         ClipboardState{.text = " file:///tmp/a.txt"}},
        {"PNG before JPEG", content({{mime::kJpeg, jpeg}, {mime::kPng, png}}),
         ClipboardState{.image = png, .imageFormat = ClipboardImageFormat::png}},
        {"JPEG alone", content({{mime::kJpeg, jpeg}}),
         ClipboardState{.image = jpeg, .imageFormat = ClipboardImageFormat::jpeg}},
        {"WebP before BMP", content({{mime::kBmp, "bmp"}, {mime::kWebp, "webp"}}),
         ClipboardState{.image = QByteArray("webp"), .imageFormat = ClipboardImageFormat::webp}},
        {"image without data", content({{mime::kTiff, ""}}), ClipboardState{.imageFormat = ClipboardImageFormat::tiff}},
        {"empty text and HTML are absent", content({{mime::kText, ""}, {mime::kHtml, ""}}), ClipboardState{}},
        {"text and HTML kept beside an image",
         content({{mime::kText, "grüße"}, {mime::kHtml, "<b>grüße</b>"}, {mime::kPng, png}}),
         ClipboardState{
             .text = "grüße", .html = "<b>grüße</b>", .image = png, .imageFormat = ClipboardImageFormat::png}},
    };
    for (const auto& c : cases) {
        SystemClipboardFixture f;
        f.access.setContent(c.content);
        // An empty clipboard must give a state with nothing in it, not nullopt, which stands for a
        // failed reading.
        EXPECT_EQ(f.clipboard.readClipboard(), std::optional<ClipboardState>(c.expected)) << c.name;
    }
}

TEST(SystemClipboard, AFailedReadingIsLoggedAndGivesNothing)
{
    SystemClipboardFixture f;
    f.access.failingOpens = 1;
    test::LogCapture log;
    EXPECT_EQ(f.clipboard.readClipboard(), std::nullopt);
    // This has to be an ASSERT, since the lines below index record 0.
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, LogLevel::Warning);
    EXPECT_EQ(log.records()[0].loggerName, QStringLiteral("ClipboardInfo"));
    EXPECT_EQ(log.records()[0].message,
              QStringLiteral("Failed to read clipboard: Clipboard is locked by another application"));
}

TEST(SystemClipboard, WritesTextWithHtmlAndImages)
{
    SystemClipboardFixture f;
    f.clipboard.writeTextAndHtml(QStringLiteral("a"), QStringLiteral("<i>a</i>"));
    EXPECT_EQ(f.access.content(), content({{mime::kText, "a"}, {mime::kHtml, "<i>a</i>"}}));
    // Writing without HTML must also remove the <i>a</i> of the write before: a write replaces the
    // whole content and does not merge into it.
    f.clipboard.writeTextAndHtml(QStringLiteral("b"), std::nullopt);
    EXPECT_EQ(f.access.content(), content({{mime::kText, "b"}}));
    f.clipboard.writeImageToClipboard("jpg", ClipboardImageFormat::jpeg);
    EXPECT_EQ(f.access.content(), content({{mime::kJpeg, "jpg"}}));
}

TEST(SystemClipboard, EditFlows)
{
    // A nullopt answer means the dialog was dismissed, while an empty QString means that empty
    // text was confirmed; the first changes nothing and the second clears.
    struct Case {
        const char* name;
        std::optional<QString> answer;
        std::optional<QString> writeFailure;
        bool unmountAfterDialog;
        ClipboardContent expectedContent;
        std::vector<RecordingUiServices::Call> expectedCalls;
    };
    const ClipboardContent before = content({{mime::kText, "before"}});
    const RecordingUiServices::Call dialog{"showTextEditDialog", {"<none>"}};
    // Typed text keeps its outer blanks. A failed write leaves the old content and shows the
    // error's own text. Once the screen is gone no snack bar appears, but the two paths differ:
    // typed text is still written, whereas clearing is not carried out and "before" stays.
    const std::vector<Case> cases = {
        {"dismissed", std::nullopt, std::nullopt, false, before, {dialog}},
        {"typed text",
         QStringLiteral(" new "),
         std::nullopt,
         false,
         content({{mime::kText, " new "}}),
         {dialog, {"showInfoSnackBar", {"Copied to clipboard"}}}},
        {"empty text clears",
         QString(),
         std::nullopt,
         false,
         content({}),
         {dialog, {"showInfoSnackBar", {"Clipboard cleared"}}}},
        {"failed write",
         QStringLiteral("x"),
         QStringLiteral("Clipboard busy"),
         false,
         before,
         {dialog, {"showErrorSnackBar", {"Clipboard busy"}}}},
        {"screen gone", QStringLiteral("x"), std::nullopt, true, content({{mime::kText, "x"}}), {dialog}},
        {"screen gone before clearing", QString(), std::nullopt, true, before, {dialog}},
    };
    for (const auto& c : cases) {
        SystemClipboardFixture f;
        f.access.setContent(before);
        f.access.writeFailure = c.writeFailure;
        f.ui.textEditAnswers.push_back(c.answer);
        // The dialog is the first recorded call, so a count of 1 takes the screen away after the
        // answer and before any snack bar.
        if (c.unmountAfterDialog) f.ui.unmountAfterCalls = 1;
        test::runTask(f.clipboard.editClipboardText(*f.ui.navigatorContext()));
        EXPECT_EQ(f.access.content(), c.expectedContent) << c.name;
        EXPECT_EQ(f.ui.calls(), c.expectedCalls) << c.name;
    }
}

TEST(SystemClipboard, ClearReportsSuccessOrTheError)
{
    SystemClipboardFixture f;
    f.access.setContent(content({{mime::kText, "a"}}));
    test::runTask(f.clipboard.clearClipboard(*f.ui.navigatorContext()));
    EXPECT_EQ(f.access.content(), content({}));
    // Set only now, so that the first clearing succeeds and the second fails on the same fixture.
    f.access.writeFailure = QStringLiteral("Clipboard busy");
    test::runTask(f.clipboard.clearClipboard(*f.ui.navigatorContext()));
    // The recorder keeps the calls of both runs, so the list shows the success first and then the
    // error.
    EXPECT_EQ(f.ui.calls(), (std::vector<RecordingUiServices::Call>{{"showInfoSnackBar", {"Clipboard cleared"}},
                                                                    {"showErrorSnackBar", {"Clipboard busy"}}}));
}
