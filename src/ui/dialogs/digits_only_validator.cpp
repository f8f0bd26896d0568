#include "ui/dialogs/digits_only_validator.h"

#include <algorithm>

namespace loomtide {

QValidator::State DigitsOnlyValidator::validate(QString& input, int&) const
{
    const bool digits = std::all_of(input.cbegin(), input.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return digits ? Acceptable : Invalid;
}

} // namespace loomtide
