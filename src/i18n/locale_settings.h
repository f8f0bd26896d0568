#pragma once

#include "i18n/catalog_loader.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace loomtide {

// One preferred locale of the device, as the platform reports it.
struct DeviceLocale {
    QString languageCode;
    QString scriptCode;  // empty when none
    QString countryCode; // empty when none
    bool operator==(const DeviceLocale&) const = default;
};

// The platform's preferred locales, most preferred first.
std::vector<DeviceLocale> systemDeviceLocales();

// Matches a language, script and country to a supported locale (en when nothing fits).
AppLocale matchAppLocale(const QString& language, const std::optional<QString>& script,
                         const std::optional<QString>& country);
// Parses a tag such as "de", "zh-Hant" or "pt_BR" and matches it; en when it does not parse.
AppLocale appLocaleOfTag(const QString& tag);
// Walks the device's preferred locales: the first that matches a supported language other than
// English wins; an English preference stops the walk; nothing gives en.
AppLocale deviceAppLocale(const std::vector<DeviceLocale>& preferred);

// The process-wide language state: loaded catalogues, the current locale, device following.
class LocaleSettings : public QObject {
    Q_OBJECT
public:
    using DeviceLocales = std::function<std::vector<DeviceLocale>()>;

    explicit LocaleSettings(std::unique_ptr<CatalogPartLoader> partLoader = nullptr,
                            DeviceLocales deviceLocales = nullptr, QObject* parent = nullptr);
    ~LocaleSettings() override;

    // Created on first use and kept for the whole process.
    static LocaleSettings& instance();

    // The current locale's catalogue, English while it is not loaded.
    TextCatalog& catalog();
    AppLocale currentLocale() const { return m_currentLocale; }
    bool followsDeviceLocale() const { return m_followDevice; }
    bool isLoaded(AppLocale locale) const { return m_catalogs.count(locale) > 0; }
    bool isLoading(AppLocale locale) const { return m_loading.count(locale) > 0; }
    // Null when not loaded.
    TextCatalog* loadedCatalog(AppLocale locale) const;

    QCoro::Task<AppLocale> setLocale(AppLocale locale);
    QCoro::Task<> followDeviceLocale();
    QCoro::Task<> setLocaleFromTag(const QString& tag);
    QCoro::Task<> ensureLoaded(AppLocale locale);
    QCoro::Task<> ensureAllLoaded();
    // Rebuilds the locale's catalogue (loading it first when needed) with the given plural rule.
    QCoro::Task<> setPluralResolver(AppLocale locale, PluralRule rule);

signals:
    void currentLocaleChanged(loomtide::AppLocale locale);
    // The catalogue that catalog() returns is another object now.
    void catalogChanged();

private:
    QCoro::Task<AppLocale> apply(AppLocale locale, bool followDevice);
    void store(AppLocale locale, std::unique_ptr<TextCatalog> catalog);

    CatalogLoader m_loader;
    DeviceLocales m_deviceLocales;
    std::map<AppLocale, std::unique_ptr<TextCatalog, void (*)(TextCatalog*)>> m_catalogs;
    std::set<AppLocale> m_loading;
    AppLocale m_currentLocale = AppLocale::en;
    bool m_followDevice = false;
};

// The current catalogue of the process-wide settings.
TextCatalog& catalog();

} // namespace loomtide
