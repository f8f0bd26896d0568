/*
 * Formats an instant by letting ICU turn a skeleton into the pattern a language prefers. A call
 * first compares its language and zone with those the cache was built for and resets it if either
 * differs, then looks up or builds the format for the skeleton. Failures end in an empty text and
 * are remembered, so they are not retried until the language or zone changes.
 */
#include "ui/kit/skeleton_date_format.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>

namespace loomtide {

namespace {
// Both libraries hold UTF-16, so the units are copied as they are, with an explicit length.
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
        // For a name it does not know, ICU returns its "unknown" zone and not null, so the result
        // has to be compared with that as well.
        if (named && *named != icu::TimeZone::getUnknown()) return named;
    }
    // A zone ICU does not know by name (or none): its fixed offset at this moment is the best we have.
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
}
} // namespace

struct SkeletonDateFormatter::Cache {
    bool made = false;
    QString language;
    QByteArray zone;
    bool failed = false;
    icu::Locale locale;
    std::unique_ptr<icu::DateTimePatternGenerator> generator;
    // One format per skeleton; none where ICU refused it.
    std::map<QString, std::unique_ptr<icu::SimpleDateFormat>> formats;

    // The formats go along with the generator because each is tied to the old locale and zone;
    // only the skeleton is their key.
    void reset(const QString& languageTag, const QByteArray& zoneId)
    {
        made = true;
        language = languageTag;
        zone = zoneId;
        formats.clear();
        generator.reset();
        UErrorCode status = U_ZERO_ERROR;
        locale = icu::Locale::forLanguageTag(languageTag.toStdString(), status);
        failed = U_FAILURE(status);
        if (failed) return;
        generator.reset(icu::DateTimePatternGenerator::createInstance(locale, status));
        failed = U_FAILURE(status);
    }

    icu::SimpleDateFormat* format(const QString& skeleton, const QTimeZone& zoneAsked)
    {
        if (failed) return nullptr;
        auto found = formats.find(skeleton);
        if (found != formats.end()) return found->second.get();
        std::unique_ptr<icu::SimpleDateFormat> fresh;
        UErrorCode status = U_ZERO_ERROR;
        // For "yMd" this gives a pattern like "M/d/y" in English and "d.M.y" in German.
        const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
        if (U_SUCCESS(status)) {
            fresh = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
            if (U_FAILURE(status))
                fresh.reset();
            else
                fresh->adoptTimeZone(icuZone(zoneAsked).release());
        }
        // A null format is stored too, so a skeleton ICU refused is not tried again on the next
        // call.
        return formats.emplace(skeleton, std::move(fresh)).first->second.get();
    }
};

SkeletonDateFormatter::SkeletonDateFormatter() : m_cache(std::make_unique<Cache>())
{}

// Defined here because destroying the unique_ptr needs the complete Cache, which the header only
// declares.
SkeletonDateFormatter::~SkeletonDateFormatter() = default;

QString SkeletonDateFormatter::format(const QDateTime& instant, const QString& skeleton, const QString& languageTag,
                                      const QTimeZone& zone)
{
    if (!instant.isValid()) return QString();
    const QByteArray zoneId = zone.isValid() ? zone.id() : QByteArray();
    // Without made, an empty tag with an invalid zone would match a fresh cache, and its null
    // generator would be used.
    if (!m_cache->made || languageTag != m_cache->language || zoneId != m_cache->zone)
        m_cache->reset(languageTag, zoneId);
    icu::SimpleDateFormat* format = m_cache->format(skeleton, zone);
    if (!format) return QString();
    icu::UnicodeString out;
    // UDate counts milliseconds since the epoch as a double, the same unit Qt gives.
    format->format(static_cast<UDate>(instant.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString formatDateSkeleton(const QDateTime& instant, const QString& skeleton, const QString& languageTag,
                           const QTimeZone& zone)
{
    SkeletonDateFormatter formatter;
    return formatter.format(instant, skeleton, languageTag, zone);
}

} // namespace loomtide
