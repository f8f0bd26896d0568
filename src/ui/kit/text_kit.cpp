#include "ui/kit/text_kit.h"

namespace loomtide {

QString TextKit::escaped(const QString& text)
{
    // Always markup (even for text without any '<'), so automatic format detection cannot take an
    // escaped entity for plain text and show "&lt;"; pre-wrap keeps runs of blanks and line breaks.
    return QStringLiteral("<span style=\"white-space:pre-wrap\">%1</span>").arg(text.toHtmlEscaped());
}

} // namespace loomtide
