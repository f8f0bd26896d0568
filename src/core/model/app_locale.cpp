/*
 * Converts interface languages to and from their text forms. Tags are built from a language code
 * and, for the two Chinese locales, a script code. The reverse lookups keep no table of their own:
 * they run the forward functions over kAllAppLocales and compare, so a locale missing from that
 * array cannot be found.
 */
#include "core/model/app_locale.h"

namespace loomtide {

QString appLocaleName(AppLocale locale)
{
    switch (locale) {
    case AppLocale::zhHans:
        return QStringLiteral("zhHans");
    case AppLocale::zhHant:
        return QStringLiteral("zhHant");
    default:
        return languageCode(locale);
    }
}

QString languageCode(AppLocale locale)
{
    // Indexed by the enumeration value; the two Chinese locales both give "zh".
    static const char* const codes[] = {"en", "ar", "cs", "de", "el", "es", "fi", "fr", "id", "it", "ja",
                                        "ko", "nl", "pl", "pt", "ro", "ru", "sv", "tr", "uk", "zh", "zh"};
    return QString::fromLatin1(codes[static_cast<int>(locale)]);
}

std::optional<QString> scriptCode(AppLocale locale)
{
    if (locale == AppLocale::zhHans) return QStringLiteral("Hans");
    if (locale == AppLocale::zhHant) return QStringLiteral("Hant");
    return std::nullopt;
}

QString localeTag(AppLocale locale)
{
    const auto script = scriptCode(locale);
    return script ? languageCode(locale) + QLatin1Char('-') + *script : languageCode(locale);
}

std::optional<AppLocale> appLocaleFromTag(const QString& tag)
{
    // Exact, case-sensitive match: "zh-Hans" finds zhHans, while plain "zh" finds nothing.
    for (AppLocale l : kAllAppLocales)
        if (localeTag(l) == tag) return l;
    return std::nullopt;
}

std::optional<AppLocale> appLocaleFromName(const QString& name)
{
    for (AppLocale l : kAllAppLocales)
        if (appLocaleName(l) == name) return l;
    return std::nullopt;
}

QString toString(AppLocale locale)
{
    return QStringLiteral("AppLocale.") + appLocaleName(locale);
}

} // namespace loomtide
