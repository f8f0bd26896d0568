/*
 * Checks how a text limited to a number of lines gets its ellipsis and its width. A mark is
 * inserted only where the last shown line ends at a hard line break and no shown line has wrapped;
 * otherwise the text comes back unchanged, as the text item draws the ellipsis then. The text
 * after the mark is kept as well. Expected line counts and widths are measured with Qt's own text
 * layout in the same font, so the tests do not rest on fixed pixel numbers.
 */
#include "ui/theme/line_limited_text.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace loomtide {
namespace {

QFont testFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    return font;
}

const QString kLong = QStringLiteral("a paragraph long enough to wrap over several lines at this width, and more");

// How many lines a paragraph without line breaks takes at the width.
int linesOf(const QString& paragraph, double width)
{
    QTextLayout layout(paragraph, testFont());
    QTextOption option;
    // The wrap mode decides where lines end, so it has to match the one used by the code under
    // test. This one breaks inside a word when the word alone is too wide.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the next createLine, since it decides where this line ends
        // and the next one starts.
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

struct CutCase {
    const char* name;
    QString text;
    int maxLines;
    QString expected;
};

TEST(LineLimitedText, MarksTheCutAtALineBreakWhereTheTextItemWouldNot)
{
    const double width = 200;
    const int paragraphLines = linesOf(kLong, width);
    // The wrapping cases below mean nothing if the paragraph fits on one line at this width. The
    // count also sets their limits: paragraphLines + 1 shows the whole paragraph and one more
    // line, with "last" left hidden.
    ASSERT_GE(paragraphLines, 2);
    const CutCase cases[] = {
        {"four short lines, three shown", "one\ntwo\nthree\nfour", 3, "one\ntwo\nthree…\nfour"},
        {"two short lines fit", "one\ntwo", 3, "one\ntwo"},
        {"exactly the limit", "one\ntwo\nthree", 3, "one\ntwo\nthree"},
        {"one line shown", "one\ntwo", 1, "one…\ntwo"},
        {"a limit below one counts as one", "one\ntwo", 0, "one…\ntwo"},
        {"empty lines count", "\n\n\nfour", 3, "\n\n…\nfour"},
        // Once a shown line has wrapped, the text item draws the ellipsis itself: no second one.
        {"a wrapped paragraph before the last shown line", kLong + "\nnext\nlast", paragraphLines + 1,
         kLong + "\nnext\nlast"},
        {"the last shown line wraps", "one\n" + kLong + "\nlast", 2, "one\n" + kLong + "\nlast"},
        {"the last shown line is the end of a paragraph", "one\n" + kLong + "\nlast", paragraphLines + 1,
         "one\n" + kLong + "\nlast"},
        {"no line breaks at all", kLong + kLong, 2, kLong + kLong},
        {"empty text", "", 3, ""},
    };
    for (const CutCase& c : cases) {
        const LineLimitedLayout cut = lineLimitedText(c.text, testFont(), c.maxLines, width);
        EXPECT_EQ(cut.text, c.expected) << c.name;
    }
}

TEST(LineLimitedText, IsAsWideAsItsLongestShownLine)
{
    const QFontMetricsF metrics(testFont());
    const LineLimitedLayout shortLines = lineLimitedText("ab\nabcdef\nabc", testFont(), 3, 300);
    // The tolerance leaves room for a width rounded up to a whole pixel.
    EXPECT_NEAR(shortLines.width, metrics.horizontalAdvance("abcdef"), 2.0);

    // A line after the last shown one does not widen it.
    const LineLimitedLayout cut = lineLimitedText("ab\nabcdefghijklmnop", testFont(), 1, 300);
    EXPECT_EQ(cut.text, "ab…\nabcdefghijklmnop");
    // The mark is part of the shown line, so its width counts too.
    EXPECT_NEAR(cut.width, metrics.horizontalAdvance("ab…"), 2.0);

    // A wrapping text fills at most the width it is given.
    const LineLimitedLayout wrapped = lineLimitedText(kLong, testFont(), 4, 200);
    EXPECT_LE(wrapped.width, 200);
    EXPECT_GT(wrapped.width, 150);

    // Unbounded: one line per hard break.
    const LineLimitedLayout unbounded = lineLimitedText(kLong, testFont(), 2, std::numeric_limits<double>::infinity());
    EXPECT_NEAR(unbounded.width, metrics.horizontalAdvance(kLong), 2.0);
}

// Long texts are laid out from their start only: what they show is what the whole text shows.
TEST(LineLimitedText, LongTextsShowWhatTheWholeTextShows)
{
    auto wholeWidth = [](const QString& text, int maxLines, double width) {
        QString laidOut = text;
        // QTextLayout breaks a line at the Unicode line separator but not at a newline character,
        // so hard breaks are translated first.
        laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(laidOut, testFont());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        double longest = 0;
        int lines = 0;
        layout.beginLayout();
        // The loop makes one line past the limit before the count stops it; that line is never
        // measured.
        for (QTextLine line = layout.createLine(); line.isValid() && lines < maxLines; line = layout.createLine()) {
            line.setLineWidth(width);
            longest = std::max(longest, line.naturalTextWidth());
            ++lines;
        }
        layout.endLayout();
        // Rounded up so that the text still fits in its own width, but never past the space given:
        // at a width of 299.5, a longest line of 299.3 would round to 300 and is held at 299.5.
        return std::min(std::ceil(longest), width);
    };
    // Nearly 6000 characters, far more than four lines of 300 pixels can show.
    const QString words = kLong.repeated(80);
    const QString noBreaks = QString(5000, u'x');
    // The first hard break comes only after 1500 characters, so a layout that stops too early
    // would miss the breaks that decide where the mark goes.
    const QString lateLines = QString(1500, u'a') + QStringLiteral("\nb\nc\nd\ne\nf\n") + QString(3000, u'g');
    struct LongCase {
        const char* name;
        QString text;
        int maxLines;
        double width;
        QString expected;
    };
    const LongCase cases[] = {
        {"words", words, 4, 300, words},
        {"words, one line", words, 1, 300, words},
        {"no word breaks", noBreaks, 4, 300, noBreaks},
        {"a short last word", words + QStringLiteral(" end"), 3, 250, words + QStringLiteral(" end")},
        {"hard breaks after a long first line", lateLines, 3, 1e6,
         QString(1500, u'a') + QStringLiteral("\nb\nc…\nd\ne\nf\n") + QString(3000, u'g')},
        {"hard breaks, unbounded", lateLines, 2, std::numeric_limits<double>::infinity(),
         QString(1500, u'a') + QStringLiteral("\nb…\nc\nd\ne\nf\n") + QString(3000, u'g')},
    };
    for (const LongCase& c : cases) {
        const LineLimitedLayout cut = lineLimitedText(c.text, testFont(), c.maxLines, c.width);
        EXPECT_EQ(cut.text, c.expected) << c.name;
        // wholeWidth measures the text without a mark and at a finite width, so the two hard-break
        // cases check the text alone.
        if (std::isfinite(c.width) && cut.text == c.text) {
            EXPECT_DOUBLE_EQ(cut.width, wholeWidth(c.text, c.maxLines, c.width)) << c.name;
        }
    }
}

} // namespace
} // namespace loomtide
