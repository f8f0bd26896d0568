#pragma once

#include "core/model/app_locale.h"
#include "core/model/system_colors.h"
#include "core/model/theme_mode.h"
#include "ui/theme/theme_colors.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace loomtide {

class AppSettingsNotifier;
class AppTheme;
class TranslationProvider;

// The root of the window ("RootApp" in QML): its two themes, the theme mode, the locale and the
// layout direction. The themes are rebuilt only when the pair (theme mode, primary colour), the
// platform's colours or the interface language change; nothing else in the settings touches them.
class RootAppController : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RootApp)
    QML_SINGLETON
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString localeName READ localeName NOTIFY localeChanged)
    Q_PROPERTY(bool mirrored READ mirrored NOTIFY localeChanged)
public:
    RootAppController(AppSettingsNotifier& settings, std::optional<SystemColors> systemColors,
                      TranslationProvider& translations, AppTheme& theme,
                      ThemeBrightness platformBrightness = ThemeBrightness::light,
                      ThemeColorsBuilder buildColors = placeholderThemeColors, QObject* parent = nullptr);

    // The window's root, for the QML engine that asks.
    static RootAppController* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // The product name, the same in every language.
    static QString title() { return QStringLiteral("Loomtide"); }
    // The locale of the interface language ("ar", "zh_Hant"), for the window's controls.
    QString localeName() const;
    // Right-to-left languages mirror the whole window.
    bool mirrored() const;

    // The desktop's brightness, which the theme follows while the theme mode is "system".
    void setPlatformBrightness(ThemeBrightness brightness);
    ThemeBrightness platformBrightness() const { return m_platformBrightness; }
    // The brightness the theme mode asks for now.
    ThemeBrightness brightness() const;

    // A colour the window wears while the user is still choosing it (none: the system's); the
    // stored one counts again once the preview ends (null).
    void previewPrimaryColor(std::optional<std::optional<QColor>> color);

    // How often both themes were built: once at start and once per change of their inputs.
    int themeBuilds() const { return m_themeBuilds; }

signals:
    void localeChanged();

private:
    struct ThemeInputs {
        ThemeMode mode = ThemeMode::system;
        std::optional<QColor> primary;
        bool operator==(const ThemeInputs&) const = default;
    };

    void buildThemes();
    ThemeInputs currentInputs() const;

    AppSettingsNotifier& m_settings;
    std::optional<SystemColors> m_systemColors;
    TranslationProvider& m_translations;
    AppTheme& m_theme;
    ThemeColorsBuilder m_buildColors;
    ThemeInputs m_inputs;
    std::optional<std::optional<QColor>> m_primaryPreview;
    AppLocale m_locale;
    ThemeBrightness m_platformBrightness = ThemeBrightness::light;
    int m_themeBuilds = 0;
};

} // namespace loomtide
