/*
 * Gives the welcome pages the completed flag, the list of languages and the change of language,
 * all through the functions in Services. LocaleSettings signals are passed on as localeChanged and
 * languagesChanged, which make QML read the tags and the list again. setWelcomeCompleted and
 * setLocale are called untested and must be filled; the other services may be empty.
 */
#include "ui/pages/welcome/welcome_flow.h"

#include "core/store/app_settings_notifier.h"
#include "core/store/preferences_store.h"
#include "core/util/log.h"
#include "i18n/locale_settings.h"
#include "ui/app/window_scope.h"

#include <QVariantMap>

namespace loomtide {

QString localeBadge(AppLocale locale)
{
    switch (locale) {
    case AppLocale::zhHans:
    case AppLocale::zhHant:
        return QStringLiteral("ZH");
    default:
        return languageCode(locale).toUpper();
    }
}

// Loads nothing itself, so the list can mix names and tags until loadAllLanguages() has run.
QString nativeLanguageName(AppLocale locale, const LocaleSettings& settings)
{
    if (const TextCatalog* loaded = settings.loadedCatalog(locale)) return loaded->languageName();
    return localeTag(locale);
}

// The functions keep the store pointer and a reference to the settings, so both must outlive the
// flow.
WelcomeFlow::Services WelcomeFlow::programServices(PreferencesStore* store, AppSettingsNotifier& settings,
                                                   std::function<void()> initTray)
{
    Services services;
    services.isWelcomeCompleted = [store] { return !store || store->isWelcomeCompleted(); };
    services.setWelcomeCompleted = [store]() -> QCoro::Task<> {
        if (store) co_await store->setWelcomeCompleted();
    };
    services.setLocale = [&settings](AppLocale locale) { return settings.setLocale(locale); };
    services.storedLocale = [&settings] { return settings.state().locale; };
    services.initTray = std::move(initTray);
    return services;
}

WelcomeFlow::WelcomeFlow(Services services, LocaleSettings& locales, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_locales(locales)
{
    connect(&m_locales, &LocaleSettings::currentLocaleChanged, this, &WelcomeFlow::localeChanged);
    // A catalogue loaded or rebuilt may bring a language's own name.
    connect(&m_locales, &LocaleSettings::catalogChanged, this, &WelcomeFlow::languagesChanged);
}

WelcomeFlow* WelcomeFlow::create(QQmlEngine* engine, QJSEngine*)
{
    return static_cast<WelcomeFlow*>(WindowScope::handOver(WindowScope::of(engine).welcome));
}

// An empty service counts as not completed, whereas programServices() without a store answers
// completed.
bool WelcomeFlow::isWelcomeCompleted() const
{
    return m_services.isWelcomeCompleted && m_services.isWelcomeCompleted();
}

QString WelcomeFlow::storedLocaleTag() const
{
    const std::optional<AppLocale> stored = m_services.storedLocale ? m_services.storedLocale() : std::nullopt;
    return stored ? localeTag(*stored) : QString();
}

QString WelcomeFlow::currentLocaleTag() const
{
    return localeTag(m_locales.currentLocale());
}

// Built anew at each read, so it picks up the names of catalogues loaded since the last one.
QVariantList WelcomeFlow::languages() const
{
    QVariantList list;
    for (AppLocale locale : kAllAppLocales) {
        list.append(QVariantMap{{QStringLiteral("tag"), localeTag(locale)},
                                {QStringLiteral("badge"), localeBadge(locale)},
                                {QStringLiteral("name"), nativeLanguageName(locale, m_locales)}});
    }
    return list;
}

QCoro::Task<> WelcomeFlow::setWelcomeCompleted()
{
    co_await m_services.setWelcomeCompleted();
}

// localeChanged is sent here as well as by LocaleSettings, because the stored tag can change while
// the language in use does not: storing the language the device already uses fills an empty
// storedLocaleTag.
QCoro::Task<> WelcomeFlow::changeLanguage(AppLocale locale)
{
    co_await m_services.setLocale(locale);
    // The flow lives as long as the window, which outlives the pages that call this.
    emit localeChanged();
    if (!m_services.initTray) co_return;
    // The language is already stored and announced, so no exception from the tray may reach the
    // caller and make the change look failed.
    try {
        m_services.initTray();
    } catch (const std::exception& e) {
        // The language stands; the tray keeps its old texts.
        Logger::get(QStringLiteral("WelcomePage"))
            .fine(QStringLiteral("Tray not rebuilt: ") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
}

QCoro::Task<> WelcomeFlow::loadAllLanguages()
{
    co_await m_locales.ensureAllLoaded();
    emit languagesChanged();
}

} // namespace loomtide
