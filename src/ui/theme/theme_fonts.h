#pragma once

#include "core/model/app_locale.h"

#include <QString>
#include <optional>

namespace loomtide {

// The UI font Windows ships for the language: the East Asian ones draw their own script's glyph forms.
QString windowsFontFamily(AppLocale locale);

// The sans-serif family fontconfig prefers for a language ("ja", "zh-tw"...); none when fontconfig
// finds no font that covers it.
std::optional<QString> fontconfigSansFamily(const QString& language);

// The themes' font family for the current language, or none for the toolkit's default font. On
// Windows the system UI font of the language. Elsewhere the toolkit's default font, except for
// Chinese, Japanese and Korean, whose shared characters are drawn differently in each: there the
// sans-serif font fontconfig prefers for the language, so Japanese text gets Japanese glyph forms
// whatever the system's own locale.
std::optional<QString> themeFontFamily(AppLocale locale);

} // namespace loomtide
