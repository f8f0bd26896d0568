#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <memory>

namespace loomtide {

// An instant in a time zone, written with an ICU skeleton ("yMd", "jm") for a language tag
// ("en", "de", "zh-Hans"): the language decides order, separators, digits and the 12- or 24-hour
// clock. An invalid instant gives an empty text.
QString formatDateSkeleton(const QDateTime& instant, const QString& skeleton, const QString& languageTag,
                           const QTimeZone& zone = QTimeZone::systemTimeZone());

// The same, keeping what ICU builds for a language (its pattern generator and one format per
// skeleton) until another language or zone is asked for: building them costs far more than
// formatting. Not for use from several threads at once.
class SkeletonDateFormatter {
public:
    SkeletonDateFormatter();
    ~SkeletonDateFormatter();
    SkeletonDateFormatter(const SkeletonDateFormatter&) = delete;
    SkeletonDateFormatter& operator=(const SkeletonDateFormatter&) = delete;

    QString format(const QDateTime& instant, const QString& skeleton, const QString& languageTag,
                   const QTimeZone& zone = QTimeZone::systemTimeZone());

private:
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};

} // namespace loomtide
