#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace loomtide {

// An instant in a time zone, written with an ICU skeleton ("yMd", "jm") for a language tag
// ("en", "de", "zh-Hans"): the language decides order, separators, digits and the 12- or 24-hour
// clock. An invalid instant gives an empty text.
QString formatDateSkeleton(const QDateTime& instant, const QString& skeleton, const QString& languageTag,
                           const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace loomtide
