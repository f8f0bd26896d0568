#pragma once

#include "core/model/app_locale.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace loomtide {

// Applies the interface language chosen in the preferences; the localisation layer implements it.
// Each call completes once the chosen language's texts are loaded, and a failed load reaches the caller.
class LocaleApplier {
public:
    virtual ~LocaleApplier() = default;
    // No stored choice: follow the device's preferred languages.
    virtual QCoro::Task<> followDeviceLocale() = 0;
    // A stored tag such as "de" or "zh-Hant"; one that names no supported language gives English.
    virtual QCoro::Task<> setLocaleFromTag(const QString& tag) = 0;
    // None is the "system" choice (follow the device).
    virtual QCoro::Task<> setLocale(std::optional<AppLocale> locale) = 0;
};

} // namespace loomtide
