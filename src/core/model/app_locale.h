#pragma once

#include <QString>
#include <array>
#include <optional>

namespace loomtide {

// The 22 interface languages, in their fixed order.
enum class AppLocale { en, ar, cs, de, el, es, fi, fr, id, it, ja, ko, nl, pl, pt, ro, ru, sv, tr, uk, zhHans, zhHant };

inline constexpr std::array<AppLocale, 22> kAllAppLocales = {
    AppLocale::en, AppLocale::ar, AppLocale::cs,     AppLocale::de,    AppLocale::el, AppLocale::es,
    AppLocale::fi, AppLocale::fr, AppLocale::id,     AppLocale::it,    AppLocale::ja, AppLocale::ko,
    AppLocale::nl, AppLocale::pl, AppLocale::pt,     AppLocale::ro,    AppLocale::ru, AppLocale::sv,
    AppLocale::tr, AppLocale::uk, AppLocale::zhHans, AppLocale::zhHant};

// "en", "zh"...
QString languageCode(AppLocale locale);
// "Hans" / "Hant" for the two Chinese locales, none otherwise.
std::optional<QString> scriptCode(AppLocale locale);
// The stored form: language code, plus "-" and the script code where there is one ("zh-Hans").
QString localeTag(AppLocale locale);
// The enumeration value's name ("en", "zhHans").
QString appLocaleName(AppLocale locale);
// The first locale whose tag equals the text exactly.
std::optional<AppLocale> appLocaleFromTag(const QString& tag);
std::optional<AppLocale> appLocaleFromName(const QString& name);
// "AppLocale.zhHans"
QString toString(AppLocale locale);

} // namespace loomtide
