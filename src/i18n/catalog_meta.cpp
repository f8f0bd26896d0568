/*
 * Turns a count into one of a text's plural forms and hands out a rule by language code, with a
 * warning wrapper where none is built in.
 */
#include "i18n/catalog_meta.h"

#include "core/util/log.h"

namespace loomtide {

// With one = "file" and other = "files", 0 gives "files" as zero is missing; with one alone, 5
// gives "5".
QString simpleCardinalRule(int count, const PluralForms& forms)
{
    std::optional<QString> chosen;
    if (count == 0)
        chosen = forms.zero ? forms.zero : forms.other;
    else if (count == 1)
        chosen = forms.one ? forms.one : forms.other;
    else
        chosen = forms.other;
    return chosen ? *chosen : QString::number(count);
}

PluralRule defaultPluralRule(const QString& languageCode)
{
    // Built in for these two only; both agree with simpleCardinalRule.
    if (languageCode == QLatin1String("en") || languageCode == QLatin1String("de")) return simpleCardinalRule;
    // Copies the code, as the rule outlives this call; each use of the rule warns, not its
    // creation.
    return [languageCode](int count, const PluralForms& forms) {
        Logger::get(QStringLiteral("LocaleSettings"))
            .warning(QStringLiteral("Resolver for <lang = ") + languageCode +
                     QStringLiteral("> not specified! Please configure it via LocaleSettings.setPluralResolver. A "
                                    "fallback is used now."));
        return simpleCardinalRule(count, forms);
    };
}

} // namespace loomtide
