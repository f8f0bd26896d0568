/*
 * Turns the theme mode, the primary colour and the interface language into a light and a dark
 * theme and hands them to AppTheme. Settings changes and colour previews both pass through
 * currentInputs() and are compared with m_inputs, so an unrelated setting costs no rebuild. A
 * change of the platform's brightness only switches between the themes already built.
 */
#include "ui/app/root_app_controller.h"

#include "core/store/app_settings_notifier.h"
#include "i18n/translation_provider.h"
#include "ui/app/window_scope.h"
#include "ui/theme/app_theme.h"

#include <QLocale>

namespace loomtide {

RootAppController::RootAppController(AppSettingsNotifier& settings, std::optional<SystemColors> systemColors,
                                     TranslationProvider& translations, AppTheme& theme,
                                     ThemeBrightness platformBrightness, ThemeColorsBuilder buildColors,
                                     QObject* parent)
    : QObject(parent), m_settings(settings), m_systemColors(std::move(systemColors)), m_translations(translations),
      m_theme(theme), m_buildColors(std::move(buildColors)), m_locale(translations.locale()),
      m_platformBrightness(platformBrightness)
{
    // Set before the first build, so that later signals are compared with what the themes were
    // really built from.
    m_inputs = currentInputs();
    connect(&m_settings, &StateNotifierBase::changed, this, [this] {
        const ThemeInputs inputs = currentInputs();
        if (inputs == m_inputs) return;
        m_inputs = inputs;
        buildThemes();
    });
    // The catalogue is rebuilt for other reasons too (plural rules): only a new language counts.
    connect(&m_translations, &TranslationProvider::catalogChanged, this, [this] {
        const AppLocale locale = m_translations.locale();
        if (locale == m_locale) return;
        m_locale = locale;
        // The theme gets the new locale before localeChanged goes out and before the rebuild, so
        // listeners and the new themes already meet it.
        m_theme.setLocale(locale);
        emit localeChanged();
        buildThemes();
    });
    m_theme.setLocale(m_locale);
    buildThemes();
}

RootAppController* RootAppController::create(QQmlEngine* engine, QJSEngine*)
{
    // QML receives the controller the window put in its scope, not a new instance.
    return static_cast<RootAppController*>(WindowScope::handOver(WindowScope::of(engine).root));
}

QString RootAppController::localeName() const
{
    return QLocale(localeTag(m_locale)).name();
}

bool RootAppController::mirrored() const
{
    return m_translations.layoutDirection() == Qt::RightToLeft;
}

ThemeBrightness RootAppController::brightness() const
{
    // Reads the mode from m_inputs, not from the settings, so the answer matches the last inputs
    // taken over.
    switch (m_inputs.mode) {
    case ThemeMode::light:
        return ThemeBrightness::light;
    case ThemeMode::dark:
        return ThemeBrightness::dark;
    case ThemeMode::system:
        break;
    }
    return m_platformBrightness;
}

void RootAppController::setPlatformBrightness(ThemeBrightness brightness)
{
    if (brightness == m_platformBrightness) return;
    m_platformBrightness = brightness;
    // Passes the resolved brightness, not the argument: in dark mode a desktop turning light still
    // yields dark.
    m_theme.setBrightness(this->brightness());
}

RootAppController::ThemeInputs RootAppController::currentInputs() const
{
    const SettingsState& state = m_settings.state();
    // The outer optional says whether a preview runs, the inner one which colour: a preview
    // holding no colour gives an empty primary even when the settings store red.
    return {state.themeMode, m_primaryPreview ? *m_primaryPreview : state.primaryColor};
}

void RootAppController::previewPrimaryColor(std::optional<std::optional<QColor>> color)
{
    m_primaryPreview = std::move(color);
    // Previewing blue over a stored blue builds nothing; ending a red preview over it brings blue
    // back with one build.
    const ThemeInputs inputs = currentInputs();
    if (inputs == m_inputs) return;
    m_inputs = inputs;
    buildThemes();
}

void RootAppController::buildThemes()
{
    ++m_themeBuilds;
    // Both are built whatever the mode, so a later brightness switch needs no build.
    ThemeColors light = m_buildColors(ThemeBrightness::light, m_inputs.primary, m_systemColors);
    ThemeColors dark = m_buildColors(ThemeBrightness::dark, m_inputs.primary, m_systemColors);
    m_theme.setThemes(std::move(light), std::move(dark), brightness());
}

} // namespace loomtide
