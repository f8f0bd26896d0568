#include "ui/kit/text_kit.h"

namespace loomtide {

QString TextKit::escaped(const QString& text)
{
    // Always markup (even for text without any '<'), so automatic format detection cannot take an
    // escaped entity for plain text and show "&lt;"; pre-wrap keeps runs of blanks and line breaks.
    return QStringLiteral("<span style=\"white-space:pre-wrap\">%1</span>").arg(text.toHtmlEscaped());
}

QString TextKit::inLayoutDirection(const QString& text, Qt::LayoutDirection direction)
{
    if (text.isEmpty() || direction == Qt::LayoutDirectionAuto) return text;
    const bool rightToLeft = direction == Qt::RightToLeft;
    if (text.isRightToLeft() == rightToLeft) return text;
    // Right-to-left mark, left-to-right mark.
    return QChar(rightToLeft ? 0x200F : 0x200E) + text;
}

} // namespace loomtide
