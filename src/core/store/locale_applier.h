#pragma once

#include "core/model/app_locale.h"

#include <QString>
#include <optional>

namespace loomtide {

// Switches the interface language; the localisation layer implements it, core only calls it.
class LocaleApplier {
public:
    virtual ~LocaleApplier() = default;
    virtual void followDeviceLocale() = 0;
    virtual void setLocaleFromTag(const QString& tag) = 0;
    virtual void setLocale(std::optional<AppLocale> locale) = 0;
};

} // namespace loomtide
