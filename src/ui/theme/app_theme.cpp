#include "ui/theme/app_theme.h"

#include "ui/app/window_scope.h"

#include <QEasingCurve>

namespace loomtide {

AppTheme::AppTheme(QObject* parent) : QObject(parent)
{
    m_light = placeholderThemeColors(ThemeBrightness::light);
    m_dark = placeholderThemeColors(ThemeBrightness::dark);
    m_target = m_shown = m_from = m_light;
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(kChangeMillis);
    m_fade.setEasingCurve(QEasingCurve::Linear);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shown = m_from.lerp(m_target, value.toDouble());
        emit colorsChanged();
    });
    connect(&m_fade, &QVariantAnimation::stateChanged, this, [this] { emit changingChanged(); });
}

AppTheme* AppTheme::create(QQmlEngine* engine, QJSEngine*)
{
    return static_cast<AppTheme*>(WindowScope::handOver(WindowScope::of(engine).theme));
}

void AppTheme::setThemes(ThemeColors lightTheme, ThemeColors darkTheme, ThemeBrightness brightness)
{
    m_light = std::move(lightTheme);
    m_dark = std::move(darkTheme);
    const bool first = !std::exchange(m_hasThemes, true);
    const bool brightnessChange = brightness != m_brightness;
    m_brightness = brightness;
    const ThemeColors& next = dark() ? m_dark : m_light;
    if (first) {
        m_fade.stop();
        m_target = m_shown = next;
        emit colorsChanged();
    } else {
        moveTo(next);
    }
    if (brightnessChange) emit brightnessChanged();
}

void AppTheme::setBrightness(ThemeBrightness brightness)
{
    if (brightness == m_brightness) return;
    m_brightness = brightness;
    moveTo(dark() ? m_dark : m_light);
    emit brightnessChanged();
}

void AppTheme::moveTo(const ThemeColors& next)
{
    if (next == m_target) return;
    // A change during a cross-fade starts from what is on screen now.
    m_fade.stop();
    m_from = m_shown;
    m_target = next;
    m_fade.start();
}

} // namespace loomtide
