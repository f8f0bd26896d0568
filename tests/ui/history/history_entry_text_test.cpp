/*
 * Checks how a clipboard history entry becomes a subtitle, a shortened row preview, its full text,
 * an image path and a share request. The subtitle and preview tests work on values built in
 * memory, while the HistoryFiles tests write a small folder tree to disk and hand the functions
 * entries that name files in it. Reading and path lookup answer a stored name that leaves the
 * history folder with no value, whereas building a share throws Error for it.
 */
#include "core/util/error.h"
#include "ui/kit/skeleton_date_format.h"
#include "ui/pages/history/history_entry_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace loomtide {
namespace {

// The time string must end in Z, so that Qt::ISODate reads it as UTC. Without it the text would be
// taken as local time and the expected subtitles would depend on the machine's zone.
ClipboardEntry at(const char* isoUtc, bool pasted)
{
    ClipboardEntry entry;
    entry.id = QStringLiteral("e");
    entry.timestamp = QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate);
    entry.pasted = pasted;
    return entry;
}

// Dates and times follow the language (order, separators, 12- or 24-hour clock) in the given zone.
TEST(HistoryEntrySubtitle, FollowsLanguageAndZone)
{
    // Berlin is one hour ahead of UTC in December, so 19:31Z is shown as 20:31, or 8:31 PM.
    const QTimeZone berlin("Europe/Berlin");
    // Without time zone data on the system the test stops here, instead of failing below on
    // confusing text differences.
    ASSERT_TRUE(berlin.isValid());
    const ClipboardEntry received = at("2026-12-14T19:31:00Z", false);
    const ClipboardEntry sent = at("2026-12-14T19:31:00Z", true);
    // A received entry (pasted is false) gets the down arrow. With no name given, the name part
    // disappears together with its bullet. The space before PM is U+202F, a narrow no-break space,
    // so an ordinary space would not compare equal.
    EXPECT_EQ(historyEntrySubtitle(received, std::nullopt, QStringLiteral("en"), berlin),
              QStringLiteral("↓ • 12/14/2026 8:31\u202FPM"));
    EXPECT_EQ(historyEntrySubtitle(sent, QStringLiteral("Phone"), QStringLiteral("en"), berlin),
              QStringLiteral("Phone • ↑ • 12/14/2026 8:31\u202FPM"));
    EXPECT_EQ(historyEntrySubtitle(received, std::nullopt, QStringLiteral("de"), berlin),
              QStringLiteral("↓ • 14.12.2026 20:31"));
    EXPECT_EQ(historyEntrySubtitle(sent, QStringLiteral("Phone"), QStringLiteral("de"), berlin),
              QStringLiteral("Phone • ↑ • 14.12.2026 20:31"));
    // Another zone, another day.
    EXPECT_EQ(historyEntrySubtitle(received, std::nullopt, QStringLiteral("de"), QTimeZone("Asia/Tokyo")),
              QStringLiteral("↓ • 15.12.2026 04:31"));
}

// One formatter kept across languages and zones writes what a fresh one writes for each: it makes
// its patterns again whenever the language or the zone changes.
TEST(HistoryEntrySubtitle, KeptFormatterFollowsLanguageSwitches)
{
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone tokyo("Asia/Tokyo");
    const ClipboardEntry received = at("2026-12-14T19:31:00Z", false);
    // One formatter serves all the steps below, so patterns left over from one step would show up
    // as a wrong result in the next.
    SkeletonDateFormatter dates;
    // A null expected text means that the step is only compared with a fresh formatter's result.
    struct Step {
        const char* language;
        QTimeZone zone;
        const char16_t* expected;
    };
    // The order matters. The first three steps switch only the language and come back, the fourth
    // changes language and zone together, and the last returns to a pair used before. German
    // appears with both zones: patterns remembered by language alone would give 20:31 for Tokyo
    // instead of 04:31 on the next day.
    const std::vector<Step> steps = {
        {"en", berlin, u"↓ • 12/14/2026 8:31 PM"},
        {"de", berlin, u"↓ • 14.12.2026 20:31"},
        {"en", berlin, u"↓ • 12/14/2026 8:31 PM"},
        {"de", tokyo, u"↓ • 15.12.2026 04:31"},
        {"ja", tokyo, nullptr},
        {"de", berlin, u"↓ • 14.12.2026 20:31"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.language);
        const QString language = QString::fromLatin1(step.language);
        // This overload takes the kept formatter, the pasted flag and the time separately instead
        // of an entry. False matches received.pasted, so both calls describe the same entry.
        const QString kept = historyEntrySubtitle(dates, false, received.timestamp, std::nullopt, language, step.zone);
        EXPECT_EQ(kept, historyEntrySubtitle(received, std::nullopt, language, step.zone));
        if (step.expected) {
            EXPECT_EQ(kept, QString::fromUtf16(step.expected));
        }
    }
    // Japanese: year first.
    EXPECT_TRUE(historyEntrySubtitle(dates, false, received.timestamp, std::nullopt, QStringLiteral("ja"), tokyo)
                    .startsWith(QStringLiteral("↓ • 2026/12/15")));
}

// The limit counts UTF-16 units, and an emoji takes two of them, a surrogate pair. The cut must
// never leave half a pair at the end.
TEST(HistoryRowPreview, CutsLongTextsBetweenCharacters)
{
    const QString emoji = QStringLiteral("😀");
    const QString exact(kHistoryRowTextLength, u'x');
    // The emoji's first half is the last unit within the limit and its second half lies just
    // beyond, so the whole emoji has to go and the preview is one unit shorter than the limit.
    const QString straddling = QString(kHistoryRowTextLength - 1, u'x') + emoji + QStringLiteral("tail");
    // Here the pair fills the last two units within the limit, so it stays and the preview has
    // full length.
    const QString afterPair = QString(kHistoryRowTextLength - 2, u'x') + emoji + QStringLiteral("tail");
    EXPECT_EQ(historyRowPreview(std::nullopt), QStringLiteral("-"));
    EXPECT_EQ(historyRowPreview(QStringLiteral("short")), QStringLiteral("short"));
    EXPECT_EQ(historyRowPreview(exact), exact);
    // One unit too many is dropped without an ellipsis or other mark.
    EXPECT_EQ(historyRowPreview(exact + u'y'), exact);
    EXPECT_EQ(historyRowPreview(straddling), straddling.left(kHistoryRowTextLength - 1));
    EXPECT_EQ(historyRowPreview(afterPair), afterPair.left(kHistoryRowTextLength));
}

// Gives each test its own history folder with readable, broken and nested files, plus one file
// outside it.
class HistoryFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // half-built tree.
        ASSERT_TRUE(root.isValid());
        folder = root.filePath(QStringLiteral("History"));
        // Creates History and session in one call. It has to precede the writes, because QFile
        // does not create missing folders.
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/session")));
        write(QStringLiteral("History/TXT_1.txt"), "from the file");
        // The bytes FF and FE cannot occur in valid UTF-8. The space after them also ends the hex
        // escape, which would otherwise swallow the b of "broken".
        write(QStringLiteral("History/TXT_bad.txt"), "\xff\xfe broken");
        write(QStringLiteral("History/IMG_1.png"), "png");
        write(QStringLiteral("History/IMG_2.png"), "png");
        write(QStringLiteral("History/session/report.pdf"), "pdf");
        // This file really exists beside the History folder, so a refused "../secret.txt" is
        // refused for its place and not because it is missing.
        write(QStringLiteral("secret.txt"), "outside");
    }
    // Paths here start at the temporary root, while path() starts at the History folder.
    void write(const QString& relative, const QByteArray& bytes)
    {
        QFile file(root.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString path(const QString& relative) const { return folder + QLatin1Char('/') + relative; }

    // Optional parts are given by position, and {} leaves one out. Timestamp, sender and pasted
    // flag keep their defaults, since these tests do not depend on them.
    static ClipboardEntry entry(const char* id, std::optional<QString> text, std::optional<QString> textFile = {},
                                std::optional<QString> imageFile = {}, QStringList files = {})
    {
        ClipboardEntry e;
        e.id = QString::fromLatin1(id);
        e.text = std::move(text);
        e.textFile = std::move(textFile);
        e.imageFile = std::move(imageFile);
        e.files = std::move(files);
        return e;
    }

    // Deletes the whole tree when the fixture is destroyed, so folder is only useful while root
    // lives.
    QTemporaryDir root;
    QString folder;
};

TEST_F(HistoryFiles, ReadHistoryEntryText)
{
    EXPECT_EQ(readHistoryEntryText(entry("a", QStringLiteral("inline")), folder), QStringLiteral("inline"));
    EXPECT_EQ(readHistoryEntryText(entry("b", std::nullopt), folder), std::nullopt);
    // The file wins over the preview.
    EXPECT_EQ(readHistoryEntryText(entry("c", QStringLiteral("preview"), QStringLiteral("TXT_1.txt")), folder),
              QStringLiteral("from the file"));
    // Missing, not UTF-8, or outside the folder: no text (not the preview).
    EXPECT_EQ(readHistoryEntryText(entry("d", QStringLiteral("preview"), QStringLiteral("TXT_gone.txt")), folder),
              std::nullopt);
    EXPECT_EQ(readHistoryEntryText(entry("e", std::nullopt, QStringLiteral("TXT_bad.txt")), folder), std::nullopt);
    EXPECT_EQ(readHistoryEntryText(entry("f", std::nullopt, QStringLiteral("../secret.txt")), folder), std::nullopt);
}

TEST_F(HistoryFiles, HistoryImagePath)
{
    EXPECT_EQ(historyImagePath(entry("a", QStringLiteral("x")), folder), std::nullopt);
    EXPECT_EQ(historyImagePath(entry("b", std::nullopt, {}, QStringLiteral("IMG_1.png")), folder),
              path(QStringLiteral("IMG_1.png")));
    // A name leading outside gives the same empty answer as an entry without an image; only
    // sharing turns it into an Error.
    EXPECT_EQ(historyImagePath(entry("c", std::nullopt, {}, QStringLiteral("../secret.txt")), folder), std::nullopt);
}

TEST_F(HistoryFiles, SharingOneEntry)
{
    // Four different numbers, so a lost or swapped coordinate would break the comparison of the
    // whole request.
    const QRectF origin(1, 2, 3, 4);
    // An image goes alone, without its text and attached files.
    const auto image = historyEntryShare(
        entry("a", QStringLiteral("caption"), {}, QStringLiteral("IMG_1.png"), {QStringLiteral("session/report.pdf")}),
        folder, origin);
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, (ShareRequest{std::nullopt, QStringList{path(QStringLiteral("IMG_1.png"))}, origin}));
    // A text from its file.
    const auto text =
        historyEntryShare(entry("b", QStringLiteral("preview"), QStringLiteral("TXT_1.txt")), folder, origin);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, QStringLiteral("from the file"));
    EXPECT_FALSE(text->files);
    // No text at all: nothing to share.
    EXPECT_EQ(historyEntryShare(entry("c", std::nullopt, QStringLiteral("TXT_gone.txt")), folder, origin),
              std::nullopt);
    // A stored name that leaves the folder is refused.
    EXPECT_THROW(historyEntryShare(entry("d", std::nullopt, {}, QStringLiteral("../secret.txt")), folder, origin),
                 Error);
}

// The last case begins in the existing session folder and then climbs two levels, from
// History/session to the root. A check of the leading part of the name alone would let it through.
TEST_F(HistoryFiles, SharingASelection)
{
    const QRectF origin;
    // Images only: their files, no text.
    const auto images = historySelectionShare({entry("a", std::nullopt, {}, QStringLiteral("IMG_2.png")),
                                               entry("b", std::nullopt, {}, QStringLiteral("IMG_1.png"))},
                                              folder, origin);
    ASSERT_TRUE(images);
    // IMG_2 comes first because it was selected first; the files are not sorted by name.
    EXPECT_EQ(images->files, (QStringList{path(QStringLiteral("IMG_2.png")), path(QStringLiteral("IMG_1.png"))}));
    EXPECT_EQ(images->text, std::nullopt);

    // Texts only: one text, joined by line feeds in the selection's order; unreadable ones left out.
    const auto texts = historySelectionShare(
        {entry("a", QStringLiteral("second")), entry("b", QStringLiteral("p"), QStringLiteral("TXT_1.txt")),
         entry("c", QStringLiteral("p"), QStringLiteral("TXT_gone.txt")), entry("d", QStringLiteral("last"))},
        folder, origin);
    ASSERT_TRUE(texts);
    // The third entry has the preview "p", yet its missing file drops it entirely: no preview and
    // no blank line take its place.
    EXPECT_EQ(texts->text, QStringLiteral("second\nfrom the file\nlast"));
    EXPECT_FALSE(texts->files);

    // Files with text: the image, then the attached files; the texts go along.
    const auto mixed = historySelectionShare(
        {entry("a", QStringLiteral("note")), entry("b", QStringLiteral("caption"), {}, QStringLiteral("IMG_1.png"),
                                                   {QStringLiteral("session/report.pdf")})},
        folder, origin);
    ASSERT_TRUE(mixed);
    // Unlike a single entry's share, where the image goes alone, a selection also carries the
    // attached files and the caption.
    EXPECT_EQ(mixed->files,
              (QStringList{path(QStringLiteral("IMG_1.png")), path(QStringLiteral("session/report.pdf"))}));
    EXPECT_EQ(mixed->text, QStringLiteral("note\ncaption"));

    // Neither: nothing.
    EXPECT_EQ(historySelectionShare({entry("a", std::nullopt)}, folder, origin), std::nullopt);
    // An attached file named outside the folder refuses the whole share.
    EXPECT_THROW(
        historySelectionShare({entry("a", QStringLiteral("x"), {}, {}, {QStringLiteral("session/../../secret.txt")})},
                              folder, origin),
        Error);
}

} // namespace
} // namespace loomtide
