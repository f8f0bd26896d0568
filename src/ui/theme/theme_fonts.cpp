/*
 * Picks the interface font family for a locale: a fixed table on Windows, a fontconfig query on
 * other systems, and no choice on macOS. The header stays above the first #if, because the Q_OS_
 * macros tested there come from Qt's headers.
 */
#include "ui/theme/theme_fonts.h"

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
#include <fontconfig/fontconfig.h>
#endif

namespace loomtide {

// Returns a name for each locale without checking that the font is installed.
QString windowsFontFamily(AppLocale locale)
{
    switch (locale) {
    case AppLocale::ja:
        return QStringLiteral("Yu Gothic UI");
    case AppLocale::ko:
        return QStringLiteral("Malgun Gothic");
    case AppLocale::zhHans:
        return QStringLiteral("Microsoft YaHei UI");
    case AppLocale::zhHant:
        return QStringLiteral("Microsoft JhengHei UI");
    default:
        return QStringLiteral("Segoe UI Variable Display");
    }
}

std::optional<QString> fontconfigSansFamily(const QString& language)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    Q_UNUSED(language);
    return std::nullopt;
#else
    // The current configuration, the one the toolkit draws with.
    FcConfig* config = nullptr;
    std::optional<QString> family;
    FcPattern* pattern = FcPatternCreate();
    FcLangSet* languages = FcLangSetCreate();
    const QByteArray lang = language.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>(lang.constData()));
    FcPatternAddLangSet(pattern, FC_LANG, languages);
    // Both substitutions have to run before the match: the first applies the user's configuration
    // rules, the second fills in what is still unset.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        // Both pointers will refer to memory owned by match, so the name is copied into a QString
        // before match is destroyed.
        FcLangSet* covered = nullptr;
        FcChar8* name = nullptr;
        // The best match may be a font that lacks the language when none has it.
        if (FcPatternGetLangSet(match, FC_LANG, 0, &covered) == FcResultMatch &&
            FcLangSetHasLang(covered, reinterpret_cast<const FcChar8*>(lang.constData())) != FcLangDifferentLang &&
            FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
            family = QString::fromUtf8(reinterpret_cast<const char*>(name));
        FcPatternDestroy(match);
    }
    // The pattern holds its own copy of the language set, so both are freed here.
    FcLangSetDestroy(languages);
    FcPatternDestroy(pattern);
    return family;
#endif
}

std::optional<QString> themeFontFamily(AppLocale locale)
{
#if defined(Q_OS_WIN)
    return windowsFontFamily(locale);
#else
    // On macOS these calls return no value either, so each locale ends without a family there.
    switch (locale) {
    case AppLocale::ja:
        return fontconfigSansFamily(QStringLiteral("ja"));
    case AppLocale::ko:
        return fontconfigSansFamily(QStringLiteral("ko"));
    case AppLocale::zhHans:
        // Fontconfig names Chinese coverage by region, not by script, hence zh-cn and zh-tw.
        return fontconfigSansFamily(QStringLiteral("zh-cn"));
    case AppLocale::zhHant:
        return fontconfigSansFamily(QStringLiteral("zh-tw"));
    default:
        return std::nullopt;
    }
#endif
}

} // namespace loomtide
