#pragma once

#include "core/model/app_locale.h"

#include <QString>
#include <optional>

namespace loomtide {

// The name Qt's translation files carry for an interface language ("de", "zh_CN", "pt_BR"); none
// for English, whose texts Qt has built in.
std::optional<QString> qtTranslationName(AppLocale locale);

// Puts Qt's own texts (file dialogs, standard buttons) into the interface language: installs the
// Qt installation's translation for it in place of the one installed before. English, and a
// language Qt has no translation for, leave Qt's texts in English. True when one is installed.
// Process-wide, like the application's translators themselves.
bool applyQtTranslation(AppLocale locale);

} // namespace loomtide
