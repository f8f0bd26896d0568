#pragma once

#include "core/model/app_locale.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace loomtide {

class AppSettingsNotifier;
class LocaleSettings;
class PreferencesStore;

// The two-letter badge of a language in the language selector ("ZH" for both Chinese scripts).
QString localeBadge(AppLocale locale);
// The language's own name once its catalogue is loaded, else its tag.
QString nativeLanguageName(AppLocale locale, const LocaleSettings& settings);

// What the welcome pages need of the program: the stored flag, the language and the tray. One per
// window; its QML pages reach it as the singleton "WelcomeFlow".
class WelcomeFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The stored language's tag; empty while the interface follows the device.
    Q_PROPERTY(QString storedLocaleTag READ storedLocaleTag NOTIFY localeChanged)
    // The tag of the language in use.
    Q_PROPERTY(QString currentLocaleTag READ currentLocaleTag NOTIFY localeChanged)
    // The 22 languages in their order: {tag, badge, name}.
    Q_PROPERTY(QVariantList languages READ languages NOTIFY languagesChanged)
public:
    struct Services {
        std::function<bool()> isWelcomeCompleted;
        std::function<QCoro::Task<>()> setWelcomeCompleted;
        // Stores the language and switches the interface to it.
        std::function<QCoro::Task<>(AppLocale)> setLocale;
        // None while the interface follows the device.
        std::function<std::optional<AppLocale>()> storedLocale;
        // Builds the tray again in the current language; may throw.
        std::function<void()> initTray;
    };

    // The services over the program's store and settings. Without a store the flow counts as
    // completed; initTray may be empty (no tray).
    static Services programServices(PreferencesStore* store, AppSettingsNotifier& settings,
                                    std::function<void()> initTray);

    explicit WelcomeFlow(Services services, LocaleSettings& locales, QObject* parent = nullptr);

    // The window's flow, for the QML engine that asks.
    static WelcomeFlow* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    Q_INVOKABLE bool isWelcomeCompleted() const;
    QString storedLocaleTag() const;
    QString currentLocaleTag() const;
    QVariantList languages() const;

    QCoro::Task<> setWelcomeCompleted();
    // Stores the language, then rebuilds the tray menu in it; a failing tray is ignored.
    QCoro::Task<> changeLanguage(AppLocale locale);
    // Loads every catalogue, so the selector can name every language in its own words.
    QCoro::Task<> loadAllLanguages();

signals:
    void localeChanged();
    void languagesChanged();

private:
    Services m_services;
    LocaleSettings& m_locales;
};

} // namespace loomtide
