#include "ui/dialogs/digits_only_validator.h"

namespace loomtide {

QValidator::State DigitsOnlyValidator::validate(QString& input, int& position) const
{
    // Drops what is not a digit rather than refusing the whole edit: a paste of "4.5" gives "45".
    QString digits;
    digits.reserve(input.size());
    int caret = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (c < u'0' || c > u'9') continue;
        digits.append(c);
        if (i < position) ++caret;
    }
    input = digits;
    position = caret;
    return Acceptable;
}

} // namespace loomtide
