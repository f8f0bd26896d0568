#include "ui/theme/line_limited_text.h"

#include "core/util/text_form.h"

#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <limits>

namespace loomtide {

namespace {

struct LaidOutLine {
    int start = 0;
    int length = 0;
    double width = 0.0;
};

// The text's lines as a text item lays them out: "\n" is a hard break, long lines wrap at width.
std::vector<LaidOutLine> layOutWhole(const QString& text, const QFont& font, double width, int maxLines)
{
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    std::vector<LaidOutLine> lines;
    const double lineWidth = std::isfinite(width) && width > 0 ? width : std::numeric_limits<qreal>::max() / 4;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        lines.push_back({line.textStart(), line.textLength(), line.naturalTextWidth()});
        if (maxLines > 0 && static_cast<int>(lines.size()) > maxLines) break;
    }
    layout.endLayout();
    return lines;
}

// The same for the first maxLines + 1 lines, which is all that is asked for: a long text is laid out
// from a start long enough to hold them, since laying out costs as much as the text is long.
std::vector<LaidOutLine> layOut(const QString& text, const QFont& font, double width, int maxLines)
{
    for (qsizetype length = 1024; maxLines > 0 && length < text.size(); length *= 4) {
        std::vector<LaidOutLine> lines = layOutWhole(leftWithoutSplitting(text, length), font, width, maxLines);
        // The line after the last one needed has begun before the cut: the lines before it end where
        // they end in the whole text.
        if (static_cast<int>(lines.size()) > maxLines) return lines;
    }
    return layOutWhole(text, font, width, maxLines);
}

double longestLine(const std::vector<LaidOutLine>& lines, int maxLines, double width)
{
    double longest = 0.0;
    for (int i = 0; i < std::min<int>(maxLines, static_cast<int>(lines.size())); ++i)
        longest = std::max(longest, lines[i].width);
    return std::isfinite(width) && width > 0 ? std::min(std::ceil(longest), width) : std::ceil(longest);
}

} // namespace

LineLimitedLayout lineLimitedText(const QString& text, const QFont& font, int maxLines, double width)
{
    maxLines = std::max(1, maxLines);
    // One line more than shown tells whether anything follows line maxLines.
    const std::vector<LaidOutLine> lines = layOut(text, font, width, maxLines);
    LineLimitedLayout result{text, 0.0};
    if (static_cast<int>(lines.size()) > maxLines) {
        // The text item ends the last shown line with an ellipsis itself once any shown line has
        // wrapped; when every shown line ends at the text's own line break it shows none, so the
        // break that ends the last shown line is marked here.
        auto endsAtBreak = [&text](const LaidOutLine& line) {
            const int last = line.start + line.length - 1;
            return line.length > 0 && last < text.size() && text.at(last) == QLatin1Char('\n');
        };
        if (std::all_of(lines.begin(), lines.begin() + maxLines, endsAtBreak)) {
            const LaidOutLine& last = lines[maxLines - 1];
            const int breakAt = last.start + last.length - 1;
            result.text = text.left(breakAt) + QStringLiteral("…\n") + text.mid(breakAt + 1);
        }
    }
    const std::vector<LaidOutLine> shown = result.text == text ? lines : layOut(result.text, font, width, maxLines);
    result.width = longestLine(shown, maxLines, width);
    return result;
}

} // namespace loomtide
