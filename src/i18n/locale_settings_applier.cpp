/*
 * Passes the preferences' locale requests on to LocaleSettings and awaits each of them; a missing
 * locale means following the device.
 */
#include "i18n/locale_settings_applier.h"

namespace loomtide {

QCoro::Task<> LocaleSettingsApplier::followDeviceLocale()
{
    co_await m_settings.followDeviceLocale();
}

QCoro::Task<> LocaleSettingsApplier::setLocaleFromTag(const QString& tag)
{
    co_await m_settings.setLocaleFromTag(tag);
}

QCoro::Task<> LocaleSettingsApplier::setLocale(std::optional<AppLocale> locale)
{
    if (!locale) {
        co_await m_settings.followDeviceLocale();
        co_return;
    }
    const AppLocale applied = co_await m_settings.setLocale(*locale);
    Q_UNUSED(applied);
}

} // namespace loomtide
