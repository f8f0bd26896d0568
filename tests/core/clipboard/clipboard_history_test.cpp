/*
 * Tests the clipboard history on a real store in a temporary place: adding, trimming, removing and
 * clearing entries, and copying an entry back to the clipboard. ClipboardHistoryNotifier changes
 * the stored list first and touches its state and the entries' files only if that worked.
 * ClipboardEntryCopier reads an entry's files from the history folder and writes the clipboard,
 * reporting the outcome through the recorded UI calls.
 */
#include "../store/store_test_support.h"
#include "core/clipboard/clipboard_entry_copier.h"
#include "core/clipboard/clipboard_history_notifier.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/util/linux_shell_bridge.h"
#include "english_clipboard_texts.h"
#include "harness/recording_ui_services.h"

#include <QImage>

using namespace loomtide;
using namespace loomtide::test;
namespace mime = loomtide::clipboard_mime;

namespace {

// Gives each entry an inline text derived from its id, also when a text file is named, so a test
// can tell which of the two was used.
ClipboardEntry entry(const QString& id, std::optional<QString> textFile = std::nullopt)
{
    ClipboardEntry e;
    e.id = id;
    e.text = QStringLiteral("text of ") + id;
    e.textFile = std::move(textFile);
    e.timestamp = QDateTime(QDate(2026, 12, 14), QTime(20, 31, 12), Qt::UTC);
    return e;
}

QStringList ids(const std::vector<ClipboardEntry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.id;
    return out;
}

class ClipboardHistoryTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_store = open();
        // Created here because some tests save files straight into the folder before any notifier
        // exists.
        ASSERT_TRUE(QDir().mkpath(history()));
        m_settings = std::make_unique<AppSettingsNotifier>(*m_store);
    }

    QString history() const { return m_store->historyDirectory(); }
    QString writeFile(const QString& name, const QByteArray& bytes = "content") const
    {
        const QString path = QDir(history()).filePath(name);
        // Names such as "s1/photo.jpg" need their subfolder first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    bool exists(const QString& name) const { return QFile::exists(QDir(history()).filePath(name)); }
    // Built on first use, so that a test can fill the store beforehand and have the notifier begin
    // with those entries.
    ClipboardHistoryNotifier& notifier()
    {
        if (!m_history) m_history = std::make_unique<ClipboardHistoryNotifier>(*m_store, *m_settings);
        return *m_history;
    }
    // Makes every write of the preferences file fail until restored.
    void breakPersistence() { ASSERT_TRUE(QFile::remove(prefsPath()) && QDir().mkpath(prefsPath() + "/blocker")); }
    // Removes the folder that breakPersistence put in the place of the preferences file, so that
    // the next write can create the file again.
    void restorePersistence() { ASSERT_TRUE(QDir(prefsPath()).removeRecursively()); }

    // Declared first and so destroyed last, because the settings and the history notifier both
    // refer to the store.
    std::unique_ptr<PreferencesStore> m_store;
    std::unique_ptr<AppSettingsNotifier> m_settings;
    std::unique_ptr<ClipboardHistoryNotifier> m_history;
};

} // namespace

TEST_F(ClipboardHistoryTest, FileNamesOfAnEntryInOrder)
{
    // The expected order is text, HTML, image, then the received files in their own order. An
    // entry with only inline text names no files.
    ClipboardEntry e = entry("a", QStringLiteral("TXT_1.txt"));
    e.htmlFile = QStringLiteral("HTML_1.html");
    e.imageFile = QStringLiteral("IMG_1.png");
    e.files = {QStringLiteral("s1/a.pdf"), QStringLiteral("s1/b.zip")};
    EXPECT_EQ(historyEntryFileNames(e), (QStringList{"TXT_1.txt", "HTML_1.html", "IMG_1.png", "s1/a.pdf", "s1/b.zip"}));
    EXPECT_TRUE(historyEntryFileNames(entry("b")).isEmpty());
}

TEST_F(ClipboardHistoryTest, DepthIsClampedAndDroppedEntriesLoseTheirFiles)
{
    struct Case {
        int setting;
        int kept;
    };
    // The setting is held between 10 and 1000: 5 becomes 10, 5000 becomes 1000, and 100 is taken
    // as it is.
    for (const Case c : {Case{5, 10}, Case{5000, 1000}, Case{100, 100}}) {
        SCOPED_TRACE(c.setting);
        // Drops the notifier of the previous case, so that the next one is built from the history
        // stored below.
        m_history.reset();
        runTask(m_settings->setHistoryDepth(c.setting));
        // One more stored entry than the depth keeps: adding one drops the two oldest.
        std::vector<ClipboardEntry> stored;
        // Newest first. With a depth of 10 this stores the ids 11 down to 1; adding "new" makes
        // 12, of which "new" and 11 to 3 stay, while 2 and 1 are dropped.
        for (int i = c.kept + 1; i >= 1; --i) {
            const QString name = QStringLiteral("TXT_%1.txt").arg(i);
            // Only the three oldest get a file: 3 is the last one kept, 2 and 1 fall off the end,
            // so both sides of the cut are checked.
            stored.push_back(entry(QString::number(i), i <= 3 ? std::optional(name) : std::nullopt));
            if (i <= 3) writeFile(name);
        }
        runTask(m_store->setHistory(stored));

        runTask(notifier().add(entry("new")));
        const auto& state = notifier().state();
        ASSERT_EQ(static_cast<int>(state.size()), c.kept);
        EXPECT_EQ(state.front().id, QStringLiteral("new"));
        EXPECT_EQ(state.back().id, QStringLiteral("3"));
        // The stored list must be trimmed just like the state.
        EXPECT_EQ(ids(m_store->getHistory()), ids(state));
        EXPECT_TRUE(exists("TXT_3.txt"));
        EXPECT_FALSE(exists("TXT_2.txt"));
        EXPECT_FALSE(exists("TXT_1.txt"));
    }
}

TEST_F(ClipboardHistoryTest, ConcurrentAddsBothLandInCallOrder)
{
    // QCoro tasks start when they are called, so the second add begins before the first one is
    // awaited. If both built on the same old list, one entry would be lost.
    auto first = notifier().add(entry("first"));
    auto second = notifier().add(entry("second"));
    runTask(std::move(first));
    runTask(std::move(second));
    // The newest entry comes first, so call order appears reversed.
    EXPECT_EQ(ids(notifier().state()), (QStringList{"second", "first"}));
    EXPECT_EQ(ids(m_store->getHistory()), (QStringList{"second", "first"}));
}

TEST_F(ClipboardHistoryTest, AFailedPersistChangesNothingAndDoesNotBlockTheNext)
{
    writeFile("TXT_a.txt");
    runTask(m_store->setHistory({entry("a", QStringLiteral("TXT_a.txt")), entry("b")}));
    int changes = 0;
    // Connected after the store was filled, so only changes made by the calls below are counted.
    QObject::connect(&notifier(), &StateNotifierBase::changed, [&] { ++changes; });

    breakPersistence();
    // All three operations have to fail while the file cannot be written, and each failure must
    // leave the way free for the next call.
    EXPECT_THROW(runTask(notifier().remove(QStringLiteral("a"))), Error);
    EXPECT_THROW(runTask(notifier().clear()), Error);
    EXPECT_THROW(runTask(notifier().add(entry("c"))), Error);
    // State, file and change signal are as before. Deleting the file before the list was stored
    // would leave an entry pointing to nothing.
    EXPECT_EQ(ids(notifier().state()), (QStringList{"a", "b"}));
    EXPECT_TRUE(exists("TXT_a.txt"));
    EXPECT_EQ(changes, 0);
    // An unknown id persists nothing, so the broken file does not matter.
    EXPECT_NO_THROW(runTask(notifier().remove(QStringLiteral("unknown"))));

    // The same removal now works on the same notifier, without rebuilding it.
    restorePersistence();
    runTask(notifier().remove(QStringLiteral("a")));
    EXPECT_EQ(ids(notifier().state()), QStringList{"b"});
    EXPECT_FALSE(exists("TXT_a.txt"));
}

TEST_F(ClipboardHistoryTest, RemovalsDeleteOnlyFilesInsideTheFolder)
{
    writeFile("TXT_a.txt");
    writeFile("s1/photo.jpg");
    writeFile("TXT_b.txt");
    // Lies one level above the history folder, where the name "../outside.txt" leads.
    QFile outside(QFileInfo(history()).path() + QStringLiteral("/outside.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();

    ClipboardEntry a = entry("a", QStringLiteral("TXT_a.txt"));
    a.fingerprint = QStringLiteral("peer1");
    a.files = {QStringLiteral("s1/photo.jpg")};
    // Its file name points out of the folder. The entry itself is to be removed like any other,
    // but the file has to stay.
    ClipboardEntry evil = entry("evil", QStringLiteral("../outside.txt"));
    evil.fingerprint = QStringLiteral("peer1");
    ClipboardEntry b = entry("b", QStringLiteral("TXT_b.txt"));
    runTask(m_store->setHistory({a, evil, b}));

    // Matches "a" and "evil" by their fingerprint; "b" has none and is kept with its file.
    runTask(notifier().removeWhere([](const ClipboardEntry& e) { return e.fingerprint == QStringLiteral("peer1"); }));
    EXPECT_EQ(ids(notifier().state()), QStringList{"b"});
    EXPECT_FALSE(exists("TXT_a.txt"));
    EXPECT_FALSE(exists("s1/photo.jpg"));
    // Only the files go; the subfolder remains even when it is empty.
    EXPECT_TRUE(QDir(history() + "/s1").exists());
    EXPECT_TRUE(outside.exists());
    EXPECT_TRUE(exists("TXT_b.txt"));

    runTask(notifier().clear());
    EXPECT_TRUE(notifier().state().empty());
    EXPECT_TRUE(m_store->getHistory().empty());
    EXPECT_FALSE(exists("TXT_b.txt"));
    // Clearing an empty history still persists.
    EXPECT_NO_THROW(runTask(notifier().clear()));
}

TEST_F(ClipboardHistoryTest, CopyEntryToClipboard)
{
    // A real PNG, because the image case goes through the copier like an entry received as a
    // picture.
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(QDir(history()).filePath("IMG_1.png"), "PNG"));
    writeFile("TXT_1.txt", "the full text");
    writeFile("HTML_1.html", "<b>the full text</b>");
    QFile secret(QFileInfo(history()).path() + QStringLiteral("/secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();

    // Has inline text as well as an image, which is what lets the first case show that the image
    // is preferred.
    ClipboardEntry imageAndText = entry("img");
    imageAndText.imageFile = QStringLiteral("IMG_1.png");
    ClipboardEntry fromFiles = entry("files", QStringLiteral("TXT_1.txt"));
    fromFiles.htmlFile = QStringLiteral("HTML_1.html");
    ClipboardEntry inlineHtml = entry("inline");
    inlineHtml.html = QStringLiteral("<i>x</i>");
    // Names a file that was never written. The entry also has inline text, but the expected result
    // is an error and not a silent fallback to that text.
    ClipboardEntry missing = entry("missing", QStringLiteral("TXT_gone.txt"));
    ClipboardEntry escaping = entry("escaping", QStringLiteral("../secret.txt"));
    // Built by hand because entry() would add a text, and this case needs an entry with HTML only.
    ClipboardEntry htmlOnly;
    htmlOnly.id = QStringLiteral("html");
    htmlOnly.html = QStringLiteral("<p>only</p>");

    struct Case {
        const char* name;
        ClipboardEntry entry;
        bool preserveFormatting;
        std::optional<QString> expectedFirstFormat; // none: clipboard unchanged
        // Compared only in the text cases; for an image the test looks at the type alone.
        ClipboardContent expectedText;
        std::vector<RecordingUiServices::Call> expectedCalls;
    };
    const RecordingUiServices::Call ok{"showInfoSnackBar", {"Copied to clipboard"}};
    const std::vector<Case> cases = {
        {"image wins over text", imageAndText, true, mime::kPng, {}, {ok}},
        {"text and HTML from their files",
         fromFiles,
         true,
         mime::kText,
         ClipboardContent{{{mime::kText, "the full text"}, {mime::kHtml, "<b>the full text</b>"}}},
         {ok}},
        {"formatting off gives text only",
         fromFiles,
         false,
         mime::kText,
         ClipboardContent{{{mime::kText, "the full text"}}},
         {ok}},
        {"inline text and HTML",
         inlineHtml,
         true,
         mime::kText,
         ClipboardContent{{{mime::kText, "text of inline"}, {mime::kHtml, "<i>x</i>"}}},
         {ok}},
        {"missing text file",
         missing,
         true,
         std::nullopt,
         {},
         {{"showErrorSnackBar", {"Cannot read TXT_gone.txt: No such file or directory"}}}},
        {"file outside the folder",
         escaping,
         true,
         std::nullopt,
         {},
         {{"showErrorSnackBar", {"File outside the history folder: ../secret.txt"}}}},
        {"HTML alone does nothing", htmlOnly, true, std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(m_store->setPreserveFormatting(c.preserveFormatting));
        // Clipboard, UI and copier are new in each case, so calls and content cannot carry over.
        MemoryClipboardAccess access;
        // Known content to begin with: if copying fails or has nothing to copy, exactly this must
        // still be there.
        const ClipboardContent before{{{mime::kText, "before"}}};
        access.setContent(before);
        RecordingUiServices ui;
        EnglishClipboardTexts texts;
        SystemClipboard clipboard(access, ui, texts);
        LinuxShellBridge shell(access);
        ClipboardEntryCopier copier(*m_store, clipboard, shell, ui);
        runTask(copier.copyEntryToClipboard(c.entry, *ui.navigatorContext(), QStringLiteral("Copied to clipboard")));
        EXPECT_EQ(ui.calls(), c.expectedCalls);
        if (!c.expectedFirstFormat) {
            EXPECT_EQ(access.content(), before);
        } else if (*c.expectedFirstFormat == mime::kPng) {
            // One format only: the entry's text is not offered next to the image.
            ASSERT_EQ(access.content().formats.size(), 1u);
            EXPECT_EQ(access.content().formats[0].first, mime::kPng);
        } else {
            EXPECT_EQ(access.content(), c.expectedText);
        }
    }
}

// A received text of tens of megabytes: read from its file (off the event loop), it reaches the
// clipboard exactly, as the string it is, and reads back from there unchanged; its HTML file too.
TEST_F(ClipboardHistoryTest, LargeTextFileRoundTrip)
{
    // Each line carries the text length reached so far, so a lost, repeated or shifted part would
    // not go unnoticed. The characters take one to four bytes in UTF-8, which tests any place
    // where the file might be read in pieces.
    QString text;
    const QString line = QStringLiteral("Zeile %1: grüße, 東京, 😀 and plain ASCII after it.\n");
    // Counts UTF-16 units, about 25 million; the UTF-8 file is larger still because of the
    // characters outside ASCII.
    while (text.size() < 24 * 1024 * 1024)
        text += line.arg(text.size());
    const QString html = QStringLiteral("<p>") + text.left(1024 * 1024) + QStringLiteral("</p>");
    writeFile("TXT_big.txt", text.toUtf8());
    writeFile("HTML_big.html", html.toUtf8());
    ClipboardEntry big = entry("big", QStringLiteral("TXT_big.txt"));
    big.htmlFile = QStringLiteral("HTML_big.html");
    // Without this setting the HTML file would be left out and only one format written.
    runTask(m_store->setPreserveFormatting(true));

    MemoryClipboardAccess access;
    RecordingUiServices ui;
    EnglishClipboardTexts texts;
    SystemClipboard clipboard(access, ui, texts);
    LinuxShellBridge shell(access);
    ClipboardEntryCopier copier(*m_store, clipboard, shell, ui);
    runTask(copier.copyEntryToClipboard(big, *ui.navigatorContext(), QStringLiteral("Copied to clipboard")));

    EXPECT_EQ(ui.calls(), (std::vector<RecordingUiServices::Call>{{"showInfoSnackBar", {"Copied to clipboard"}}}));
    ASSERT_EQ(access.content().formats.size(), 2u);
    const auto& [textType, written] = access.content().formats[0];
    EXPECT_EQ(textType, mime::kText);
    // The text is held as a string and not as encoded bytes.
    EXPECT_TRUE(written.isString());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts, tens of megabytes, on
    // a failure.
    EXPECT_TRUE(written.text() == text);
    EXPECT_TRUE(access.content().formats[1].second.text() == html);

    const std::optional<ClipboardState> back = clipboard.readClipboard();
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->text == text);
    EXPECT_TRUE(back->html == html);
    // The string on the clipboard is the one read back: nothing was converted on the way.
    EXPECT_EQ(back->text->constData(), written.text().constData());
}
