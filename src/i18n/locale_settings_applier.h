/*
 * Adapts LocaleSettings to the LocaleApplier interface, with no state beyond a reference to the
 * settings.
 */
#pragma once

#include "core/store/locale_applier.h"
#include "i18n/locale_settings.h"

namespace loomtide {

// The preferences' way into the locale settings.
class LocaleSettingsApplier final : public LocaleApplier {
public:
    explicit LocaleSettingsApplier(LocaleSettings& settings = LocaleSettings::instance()) : m_settings(settings) {}

    QCoro::Task<> followDeviceLocale() override;
    QCoro::Task<> setLocaleFromTag(const QString& tag) override;
    QCoro::Task<> setLocale(std::optional<AppLocale> locale) override;

private:
    // Not owned; the settings must outlive this object.
    LocaleSettings& m_settings;
};

} // namespace loomtide
