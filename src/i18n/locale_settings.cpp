/*
 * Keeps the loaded catalogues and decides which one is in use. Tags and device preferences are
 * first reduced to an AppLocale; setLocale, setLocaleFromTag and followDeviceLocale then pass
 * through apply, which awaits ensureLoaded before switching. store puts later catalogues into
 * m_catalogs and signals when the current locale's one is replaced or arrives. English is built in
 * the constructor and its entry is never removed, so catalog() has a fallback while another
 * language is loading.
 */
#include "i18n/locale_settings.h"

#include <QLocale>
#include <QRegularExpression>

namespace loomtide {

namespace {

// A catalogue may still be referenced by code running in the current event (a binding, a caller
// that just read a text), so a replaced one goes on the next turn of the loop.
void deleteCatalogLater(TextCatalog* catalog)
{
    if (catalog) catalog->deleteLater();
}

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Withdrawn language codes the platforms still hand out.
QString canonicalLanguage(const QString& language)
{
    if (language == QLatin1String("in")) return QStringLiteral("id");
    if (language == QLatin1String("iw")) return QStringLiteral("he");
    if (language == QLatin1String("ji")) return QStringLiteral("yi");
    return language;
}

// "zh_Hant_TW" gives zh, Hant and TW; "es-419" gives es and country 419. A script counts only
// before the country, and parts of other lengths are skipped.
DeviceLocale parseDeviceLocale(const QString& name)
{
    DeviceLocale out;
    const QStringList parts = QString(name).replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'));
    out.languageCode = parts.value(0);
    for (int i = 1; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part.size() == 4 && out.scriptCode.isEmpty() && out.countryCode.isEmpty())
            out.scriptCode = part;
        else if ((part.size() == 2 || part.size() == 3) && out.countryCode.isEmpty())
            out.countryCode = part;
    }
    return out;
}

} // namespace

std::vector<DeviceLocale> systemDeviceLocales()
{
    std::vector<DeviceLocale> out;
    for (const QString& name : QLocale::system().uiLanguages())
        out.push_back(parseDeviceLocale(name));
    return out;
}

// Where the language alone decides, the first entry of kAllAppLocales that has it wins, so the
// order of that table matters.
AppLocale matchAppLocale(const QString& language, const std::optional<QString>& script,
                         const std::optional<QString>& country)
{
    if (!country) {
        for (AppLocale l : kAllAppLocales)
            if (languageCode(l) == language && scriptCode(l) == script) return l;
    }
    // No supported locale carries a country, so a country never narrows the choice further.
    for (AppLocale l : kAllAppLocales)
        if (languageCode(l) == language) return l;
    return AppLocale::en;
}

AppLocale appLocaleOfTag(const QString& tag)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(?:([a-z]{2,3})|\\[([^\\]]+)\\])(?:[_-]([A-Za-z]{4}))?(?:[_-](?:([A-Z]{2}|[0-9]{3})|\\[([^\\]]+)\\]))?$"));
    const QRegularExpressionMatch m = pattern.match(tag);
    // A bracketed language matches the pattern but fills group 2, not 1, so it too ends as
    // English. Letter case counts: "PT" does not match.
    if (!m.hasMatch() || !m.hasCaptured(1)) return AppLocale::en;
    std::optional<QString> country;
    if (m.hasCaptured(4))
        country = m.captured(4);
    else if (m.hasCaptured(5))
        country = m.captured(5);
    return matchAppLocale(m.captured(1), nonEmpty(m.captured(3)), country);
}

AppLocale deviceAppLocale(const std::vector<DeviceLocale>& preferred)
{
    for (const DeviceLocale& device : preferred) {
        const QString language = canonicalLanguage(device.languageCode);
        QStringList parts{language};
        if (!device.scriptCode.isEmpty()) parts << device.scriptCode;
        if (!device.countryCode.isEmpty()) parts << device.countryCode;
        const AppLocale match = appLocaleOfTag(parts.join(QLatin1Char('-')));
        if (match != AppLocale::en) return match;
        // en from the matcher means either English or no match, and the language code tells them
        // apart. "en-US" before "pt-BR" stops here with en, while an unsupported language moves on
        // to the next preference.
        if (language == QLatin1String("en")) return AppLocale::en;
    }
    return AppLocale::en;
}

LocaleSettings::LocaleSettings(std::unique_ptr<CatalogPartLoader> partLoader, DeviceLocales deviceLocales,
                               QObject* parent)
    : QObject(parent), m_loader(partLoader ? std::move(partLoader) : std::make_unique<BuiltInCatalogPartLoader>()),
      m_deviceLocales(deviceLocales ? std::move(deviceLocales) : DeviceLocales(systemDeviceLocales))
{
    m_catalogs.emplace(AppLocale::en, std::unique_ptr<TextCatalog, void (*)(TextCatalog*)>(
                                          m_loader.createCatalog(AppLocale::en).release(), deleteCatalogLater));
}

LocaleSettings::~LocaleSettings() = default;

LocaleSettings& LocaleSettings::instance()
{
    static LocaleSettings* settings = new LocaleSettings(); // never destroyed: read until the very end
    return *settings;
}

TextCatalog& catalog()
{
    return LocaleSettings::instance().catalog();
}

TextCatalog& LocaleSettings::catalog()
{
    auto it = m_catalogs.find(m_currentLocale);
    return it != m_catalogs.end() ? *it->second : *m_catalogs.at(AppLocale::en);
}

TextCatalog* LocaleSettings::loadedCatalog(AppLocale locale) const
{
    auto it = m_catalogs.find(locale);
    return it != m_catalogs.end() ? it->second.get() : nullptr;
}

void LocaleSettings::store(AppLocale locale, std::unique_ptr<TextCatalog> catalog)
{
    // Assigning over an old entry runs its deleter, which only schedules the deletion. The signal
    // follows the assignment, so receivers that call catalog() get the new object.
    m_catalogs.insert_or_assign(
        locale, std::unique_ptr<TextCatalog, void (*)(TextCatalog*)>(catalog.release(), deleteCatalogLater));
    if (locale == m_currentLocale) emit catalogChanged();
}

QCoro::Task<> LocaleSettings::ensureLoaded(AppLocale locale)
{
    // A request made during a running load returns without waiting for it; the signal from store
    // tells when the current locale's texts arrive.
    if (isLoaded(locale) || isLoading(locale)) co_return;
    // Entered before the first suspension, so an overlapping request sees it.
    m_loading.insert(locale);
    // On failure the locale stays in the loading set, so later requests for it do nothing.
    std::unique_ptr<TextCatalog> loaded = co_await m_loader.loadCatalog(locale);
    store(locale, std::move(loaded));
    m_loading.erase(locale);
}

QCoro::Task<> LocaleSettings::ensureAllLoaded()
{
    // One at a time; a failure is thrown from here and leaves the remaining locales unrequested.
    for (AppLocale locale : kAllAppLocales)
        co_await ensureLoaded(locale);
}

QCoro::Task<> LocaleSettings::setPluralResolver(AppLocale locale, PluralRule rule)
{
    co_await ensureLoaded(locale);
    std::optional<CatalogOverrides> overrides;
    // Copied before the next co_await, during which the existing catalogue may be replaced.
    if (TextCatalog* existing = loadedCatalog(locale); existing && !existing->meta().overrides.empty())
        overrides = existing->meta().overrides;
    std::unique_ptr<TextCatalog> rebuilt = co_await m_loader.loadCatalog(locale, std::move(overrides), std::move(rule));
    store(locale, std::move(rebuilt));
}

QCoro::Task<AppLocale> LocaleSettings::apply(AppLocale locale, bool followDevice)
{
    co_await ensureLoaded(locale);
    if (locale != m_currentLocale) {
        const TextCatalog* before = &catalog();
        m_currentLocale = locale;
        emit currentLocaleChanged(locale);
        // Compares objects, not locales: going from English to a locale that another request is
        // still loading leaves the English catalogue in use, so only currentLocaleChanged fires
        // now.
        if (&catalog() != before) emit catalogChanged();
    }
    // Set last: a failed load leaves both locale and flag as they were, and an unchanged locale
    // still updates the flag.
    m_followDevice = followDevice;
    co_return locale;
}

QCoro::Task<AppLocale> LocaleSettings::setLocale(AppLocale locale)
{
    AppLocale applied = co_await apply(locale, false);
    co_return applied;
}

QCoro::Task<> LocaleSettings::followDeviceLocale()
{
    // The device is asked once per call; a later change there is picked up only by another call.
    const AppLocale locale = deviceAppLocale(m_deviceLocales());
    co_await apply(locale, true);
}

QCoro::Task<> LocaleSettings::setLocaleFromTag(const QString& tag)
{
    // The tag is read before anything suspends, so the reference is not needed after that point.
    co_await apply(appLocaleOfTag(tag), false);
}

} // namespace loomtide
