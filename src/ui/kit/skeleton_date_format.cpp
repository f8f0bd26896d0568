#include "ui/kit/skeleton_date_format.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace loomtide {

namespace {
icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

std::unique_ptr<icu::TimeZone> icuZone(const QTimeZone& zone)
{
    const QByteArray id = zone.isValid() ? zone.id() : QByteArray();
    if (!id.isEmpty()) {
        std::unique_ptr<icu::TimeZone> named(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
        if (named && *named != icu::TimeZone::getUnknown()) return named;
    }
    // A zone ICU does not know by name (or none): its fixed offset at this moment is the best we have.
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
}
} // namespace

QString formatDateSkeleton(const QDateTime& instant, const QString& skeleton, const QString& languageTag,
                           const QTimeZone& zone)
{
    if (!instant.isValid()) return QString();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(languageTag.toStdString(), status);
    if (U_FAILURE(status)) return QString();
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return QString();
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status)) return QString();
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status)) return QString();
    format.adoptTimeZone(icuZone(zone).release());
    icu::UnicodeString out;
    format.format(static_cast<UDate>(instant.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

} // namespace loomtide
