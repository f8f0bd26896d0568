#pragma once

#include "core/model/app_locale.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>

namespace loomtide {

// The forms a plural text offers its rule; a language supplies only some of them.
struct PluralForms {
    std::optional<QString> zero;
    std::optional<QString> one;
    std::optional<QString> two;
    std::optional<QString> few;
    std::optional<QString> many;
    std::optional<QString> other;
    bool operator==(const PluralForms&) const = default;
};

// A cardinal plural rule: picks the text for a count among the given forms.
using PluralRule = std::function<QString(int count, const PluralForms& forms)>;

// Text path to replacement. Carried with every catalogue; nothing supplies any today.
using CatalogOverrides = std::map<QString, QString>;

struct CatalogMeta {
    AppLocale locale = AppLocale::en;
    CatalogOverrides overrides;
    std::optional<PluralRule> cardinalResolver;
};

// 0 takes the zero form, 1 the one form, each falling back to the other form; any other count the
// other form; the count itself when the chosen form is missing. two, few and many are never used.
QString simpleCardinalRule(int count, const PluralForms& forms);

// The runtime's own rule for a language code ("en", "zh"). Languages without one get
// simpleCardinalRule after a warning.
PluralRule defaultPluralRule(const QString& languageCode);

} // namespace loomtide
