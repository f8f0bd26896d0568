#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace loomtide {

// What a line-limited text shows: the text, cut where needed, and the width of its longest line.
struct LineLimitedLayout {
    Q_GADGET
    QML_VALUE_TYPE(lineLimitedLayout)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(double width MEMBER width)
public:
    QString text;
    double width = 0.0;

    bool operator==(const LineLimitedLayout&) const = default;
};

// Cuts a text to maxLines lines so that it shows that more lines follow. Lines end where the text wraps
// at width or at a "\n". When lines follow line maxLines and every shown line ends at a "\n", the "\n"
// that ends line maxLines becomes "…\n" (the text item then draws no ellipsis of its own); otherwise
// the text is shown as it is, and the text item's own ellipsis on the last line marks the cut. Laid
// out left-to-right with the font, as the text item lays it out.
LineLimitedLayout lineLimitedText(const QString& text, const QFont& font, int maxLines, double width);

} // namespace loomtide
