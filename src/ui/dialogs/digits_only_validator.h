#pragma once

#include <QValidator>
#include <QtQml/qqmlregistration.h>

namespace loomtide {

// Lets only the digits 0 to 9 into a field, typed or pasted: no sign, no point, no group
// separator, no other script's digits. Anything else is taken out of the edit and its digits go in;
// the caret stays after the last digit it had before it. It checks no range; the caller does.
class DigitsOnlyValidator : public QValidator {
    Q_OBJECT
    QML_ELEMENT
public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override;
};

} // namespace loomtide
