/*
 * Drives ClipboardStateNotifier through a real SystemClipboard on top of an in-memory clipboard,
 * with a fake clock for the waits between attempts. A test puts content in with set(), reads it
 * with refresh(), then looks at the state, the number of change signals and the captured log.
 * Together the tests pin down when a reading replaces the state, how failed readings are retried,
 * and what may be logged.
 */
#include "core/clipboard/clipboard_state_notifier.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "english_clipboard_texts.h"
#include "fake_time_source.h"
#include "harness/recording_ui_services.h"
#include "log_capture.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace loomtide;
namespace mime = loomtide::clipboard_mime;

namespace {

// The order of the members matters: clipboard is built from access, ui and texts, and notifier
// from clipboard and time. Each test makes its own Fixture, so changes counts from zero.
struct Fixture {
    MemoryClipboardAccess access;
    RecordingUiServices ui;
    test::EnglishClipboardTexts texts;
    SystemClipboard clipboard{access, ui, texts};
    test::FakeTimeSource time;
    ClipboardStateNotifier notifier{clipboard, time};
    int changes = 0;
    Fixture()
    {
        QObject::connect(&notifier, &StateNotifierBase::changed, [this] { ++changes; });
    }

    void set(std::vector<std::pair<QString, ClipboardData>> formats)
    {
        access.setContent(ClipboardContent{std::move(formats)});
    }
    void refresh() { test::runTask(notifier.refreshClipboard()); }
};

QStringList messagesAt(const test::LogCapture& log, LogLevel level)
{
    QStringList out;
    for (const auto& r : log.records())
        if (r.level == level) out << r.message;
    return out;
}

} // namespace

TEST(ClipboardStateNotifier, ImageFormatAloneChangesNothing)
{
    Fixture f;
    f.set({{mime::kPng, "same bytes"}});
    f.refresh();
    ASSERT_EQ(f.notifier.state().imageFormat, ClipboardImageFormat::png);
    // The address is kept to show later that the state object was not replaced, which comparing
    // values alone would not reveal.
    const ClipboardState* before = &f.notifier.state();
    EXPECT_EQ(f.changes, 1);

    test::LogCapture log;
    f.set({{mime::kJpeg, "same bytes"}});
    f.refresh();
    EXPECT_EQ(&f.notifier.state(), before);
    // The clipboard now offers JPEG, but with equal bytes the whole new reading is dropped, so the
    // old format stays.
    EXPECT_EQ(f.notifier.state().imageFormat, ClipboardImageFormat::png);
    EXPECT_EQ(f.changes, 1);
    EXPECT_TRUE(log.records().empty());
}

TEST(ClipboardStateNotifier, AnImageChangesTheStateOnlyWhenItsBytesDo)
{
    const QByteArray image = QByteArray("II*") + QByteArray(4096, 'p');
    QByteArray lastByte = image;
    // Writing detaches lastByte from the buffer it shared with image, so image keeps its final
    // 'p'.
    lastByte[lastByte.size() - 1] = 'q';
    struct Case {
        const char* name;
        QByteArray next;
        bool changes;
    };
    // Both equal rows are needed: the first could pass by comparing buffer pointers, while the
    // second has a copy at another address and forces a comparison of the bytes.
    const std::vector<Case> cases = {
        {"the same buffer", image, false},
        {"equal bytes in another buffer", QByteArray(image.constData(), image.size()), false},
        {"the last byte differs", lastByte, true},
        {"one byte shorter", image.chopped(1), true},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.set({{mime::kTiff, image}});
        f.refresh();
        // Read without a copy: the state shares the clipboard's buffer.
        EXPECT_EQ(f.notifier.state().image->constData(), image.constData()) << c.name;
        f.set({{mime::kTiff, c.next}});
        f.refresh();
        // The first refresh accounts for one change, so 2 means that the second reading replaced
        // the state.
        EXPECT_EQ(f.changes, c.changes ? 2 : 1) << c.name;
        EXPECT_EQ(*f.notifier.state().image, c.changes ? c.next : image) << c.name;
        // Compares two states directly as well, so that the equality operator is checked apart
        // from the notifier.
        const ClipboardState before{{}, {}, image, ClipboardImageFormat::tiff, {}};
        const ClipboardState after{{}, {}, c.next, ClipboardImageFormat::tiff, {}};
        EXPECT_EQ(before == after, !c.changes) << c.name;
    }
}

TEST(ClipboardStateNotifier, DifferentHtmlMakesANewStateAndLogsIt)
{
    Fixture f;
    f.set({{mime::kText, "abc"}, {mime::kHtml, "<b>abc</b>"}});
    f.refresh();
    // Started after the first refresh, so the log holds just the line for the second state. That
    // line gives sizes, not contents: 3 characters of text and 10 bytes of HTML.
    test::LogCapture log;
    f.set({{mime::kText, "abc"}, {mime::kHtml, "<i>abc</i>"}});
    f.refresh();
    EXPECT_EQ(f.notifier.state().html, QStringLiteral("<i>abc</i>"));
    EXPECT_EQ(f.changes, 2);
    EXPECT_EQ(log.messages(),
              QStringList{"Clipboard state: ClipboardState(text: 3 characters, html: 10 B, image: null, imageFormat: "
                          "null, files: 0 files)"});
}

TEST(ClipboardStateNotifier, ThreeFailedReadingsEmptyTheState)
{
    Fixture f;
    f.set({{mime::kText, "abc"}});
    f.refresh();
    test::LogCapture log;
    // One refresh makes up to three attempts: at once, after 100 ms, and after another 300 ms.
    // With all three failing, the count of opens goes from 1 to 4.
    f.access.failingOpens = 3;
    // The task runs up to its first wait as soon as it is called, which is why the second open is
    // already counted on the next line.
    auto task = f.notifier.refreshClipboard();
    EXPECT_EQ(f.access.openCount(), 2);
    f.time.advance(Millis(99));
    EXPECT_EQ(f.access.openCount(), 2);
    f.time.advance(Millis(1));
    EXPECT_EQ(f.access.openCount(), 3);
    f.time.advance(Millis(299));
    EXPECT_EQ(f.access.openCount(), 3);
    f.time.advance(Millis(1));
    test::runTask(std::move(task));
    EXPECT_EQ(f.access.openCount(), 4);
    // After the last failure the old text is not kept: the state becomes empty, and that is logged
    // like any other new state.
    EXPECT_EQ(f.notifier.state(), ClipboardState{});
    EXPECT_EQ(messagesAt(log, LogLevel::Warning).size(), 3);
    EXPECT_EQ(messagesAt(log, LogLevel::Info),
              (QStringList{"Read clipboard: first attempt failed, trying again",
                           "Read clipboard: second attempt failed, trying again",
                           "Clipboard state: ClipboardState(text: null, html: null, image: null, imageFormat: null, "
                           "files: 0 files)"}));
}

TEST(ClipboardStateNotifier, APasswordNeverReachesTheLog)
{
    const QByteArray secret("correct-horse-battery-staple");
    Fixture f;
    test::LogCapture log;
    f.set({{mime::kText, secret}, {mime::kHtml, "<p>" + secret + "</p>"}});
    f.refresh();
    // Here the secret is also part of a file name, so logging paths would give it away too.
    f.set({{mime::kUriList, "file:///home/u/" + secret + ".kdbx"}, {mime::kText, secret}});
    f.refresh();
    f.access.failingOpens = 3;
    auto task = f.notifier.refreshClipboard();
    // Covers both waits, 100 ms and 300 ms, so the failing refresh can finish.
    f.time.advance(Millis(400));
    test::runTask(std::move(task));
    // Three states must have been logged, otherwise the check below would pass on an empty log.
    EXPECT_EQ(log.messages().filter(QStringLiteral("Clipboard state: ")).size(), 3);
    EXPECT_FALSE(log.printed().contains(QString::fromUtf8(secret)));
}

TEST(ClipboardStateNotifier, ASlowFailingRefreshDoesNotUndoANewerOne)
{
    Fixture f;
    f.set({{mime::kText, "old"}});
    f.access.failingOpens = 1;
    // The first attempt fails at once and uses up the single failure, leaving this refresh waiting
    // while the next one succeeds.
    auto slow = f.notifier.refreshClipboard();

    f.set({{mime::kText, "new"}});
    f.refresh();
    ASSERT_EQ(f.notifier.state().text, QStringLiteral("new"));

    // Any further attempts of the slow refresh would fail as well, which on its own would empty
    // the state. Because a newer refresh has finished in the meantime, its outcome must be
    // dropped.
    f.access.failingOpens = 2;
    f.time.advance(Millis(400));
    test::runTask(std::move(slow));
    EXPECT_EQ(f.notifier.state().text, QStringLiteral("new"));
    // The one change is the newer refresh; neither "old" nor an empty state was ever announced.
    EXPECT_EQ(f.changes, 1);
}
