/*
 * Holds a light and a dark set of colours and blends what is shown towards the set the brightness
 * selects. setThemes and setBrightness choose the target, moveTo starts the fade, and each
 * animation step rewrites m_shown, from which the colour getters read. Fonts take a separate path:
 * setLocale changes the family, and the text styles are built from it on each call.
 */
#include "ui/theme/app_theme.h"

#include "ui/app/window_scope.h"
#include "ui/theme/theme_fonts.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <cmath>

namespace loomtide {

AppTheme::AppTheme(QObject* parent) : QObject(parent)
{
    m_light = placeholderThemeColors(ThemeBrightness::light);
    m_dark = placeholderThemeColors(ThemeBrightness::dark);
    // All three start as the light placeholder, matching the initial brightness, so the getters
    // have colours before setThemes is called.
    m_target = m_shown = m_from = m_light;
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(kChangeMillis);
    m_fade.setEasingCurve(QEasingCurve::Linear);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // m_from stays fixed during a fade while m_shown is overwritten: halfway, at 100 ms, the
        // value is 0.5 and the colours are an even blend of start and target.
        m_shown = m_from.lerp(m_target, value.toDouble());
        emit colorsChanged();
    });
    connect(&m_fade, &QVariantAnimation::stateChanged, this, [this] { emit changingChanged(); });
    // Colours that follow the brightness itself (not only the roles) change with it.
    connect(this, &AppTheme::brightnessChanged, this, &AppTheme::colorsChanged);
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
    // Compared before m_brightness is overwritten, while dark() just below needs the new value.
    const bool brightnessChange = brightness != m_brightness;
    m_brightness = brightness;
    const ThemeColors& next = dark() ? m_dark : m_light;
    if (first) {
        // An earlier setBrightness may have left a fade running, whose next step would overwrite
        // the colours set here.
        m_fade.stop();
        m_target = m_shown = next;
        emit colorsChanged();
    } else {
        moveTo(next);
    }
    // Sent after the colours are settled or their fade has begun; it also triggers colorsChanged
    // through the constructor's connection, even when both sets are equal.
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
    // Compares with the target, not with the colours shown, so asking again for the same theme
    // lets a running fade finish undisturbed.
    if (next == m_target) return;
    // A change during a cross-fade starts from what is on screen now.
    m_fade.stop();
    // Going back to light halfway through a fade to dark starts at the half blend and takes the
    // full 200 ms again.
    m_from = m_shown;
    m_target = next;
    m_fade.start();
}

void AppTheme::setLocale(AppLocale locale)
{
    const QString family = themeFontFamily(locale).value_or(QString());
    // Two languages sharing a family, or both without one, cause no font update.
    if (family == m_fontFamily) return;
    m_fontFamily = family;
    emit fontsChanged();
}

QString AppTheme::textFamily() const
{
    return m_fontFamily.isEmpty() ? QGuiApplication::font().family() : m_fontFamily;
}

QColor AppTheme::onSurfaceHalf() const
{
    // Works on a copy, so the shown role keeps its own alpha; 0.5 replaces that alpha rather than
    // scaling it.
    QColor c = m_shown.onSurface;
    c.setAlphaF(0.5f);
    return c;
}

QColor AppTheme::surfaceTintedElevation3() const
{
    return tintedAtElevation3(m_shown.surface, m_shown.surfaceTint);
}

QColor AppTheme::elevatedButtonForeground() const
{
    // White reads better than the light primary on the dark theme's raised buttons.
    return dark() ? QColor(Qt::white) : m_shown.primary;
}

namespace {

// The type scale: size, weight and letter spacing in logical pixels.
QFont textStyle(const QString& family, int pixelSize, QFont::Weight weight, double letterSpacing)
{
    QFont font;
    // Without a family the QFont keeps the application's default one.
    if (!family.isEmpty()) font.setFamilies({family});
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    // Absolute spacing adds pixels between letters; as a percentage, 0.5 would mean something
    // quite different.
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

} // namespace

QFont AppTheme::bodyLarge() const
{
    return textStyle(m_fontFamily, 16, QFont::Normal, 0.5);
}

QFont AppTheme::bodyMedium() const
{
    return textStyle(m_fontFamily, 14, QFont::Normal, 0.25);
}

QFont AppTheme::bodySmall() const
{
    return textStyle(m_fontFamily, 12, QFont::Normal, 0.4);
}

QFont AppTheme::titleMedium() const
{
    return textStyle(m_fontFamily, 16, QFont::Medium, 0.15);
}

QFont AppTheme::labelLarge() const
{
    return textStyle(m_fontFamily, 14, QFont::Medium, 0.1);
}

QFont AppTheme::headlineSmall() const
{
    return textStyle(m_fontFamily, 24, QFont::Normal, 0.0);
}

QFont AppTheme::headlineSmallBold() const
{
    return textStyle(m_fontFamily, 24, QFont::Bold, 0.0);
}

QColor tintedAtElevation3(const QColor& surface, const QColor& tint)
{
    constexpr double kTint = 0.08;
    // Moves each channel 8 % of the way to the tint and rounds: 255 under 103 gives 242.84, so
    // 243. The surface's alpha is kept and the tint's is ignored.
    auto channel = [](int under, int over) { return static_cast<int>(std::lround(under + (over - under) * kTint)); };
    return QColor(channel(surface.red(), tint.red()), channel(surface.green(), tint.green()),
                  channel(surface.blue(), tint.blue()), surface.alpha());
}

} // namespace loomtide
