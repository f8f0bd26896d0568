#pragma once

#include "core/model/app_locale.h"
#include "ui/theme/page_gradient.h"
#include "ui/theme/theme_colors.h"

#include <QFont>
#include <QString>

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace loomtide {

// The theme the window's components bind to ("Theme" in QML): the colour roles of the theme in use,
// whether it is dark, and a 200 ms linear cross-fade whenever the colours in use change. Beside the
// roles it gives the few colours derived from them, the colours and sizes the project's buttons,
// floating action buttons and dialogs wear, the page gradient, and the text styles in the font of
// the current language.
class AppTheme : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY brightnessChanged)
    // True while the cross-fade runs.
    Q_PROPERTY(bool changing READ changing NOTIFY changingChanged)
    Q_PROPERTY(QColor primary READ primary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY colorsChanged)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY colorsChanged)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY colorsChanged)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor error READ error NOTIFY colorsChanged)
    Q_PROPERTY(QColor onError READ onError NOTIFY colorsChanged)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY colorsChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY colorsChanged)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY colorsChanged)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY colorsChanged)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY colorsChanged)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY colorsChanged)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY colorsChanged)
    // Derived colours.
    Q_PROPERTY(QColor onSurfaceHalf READ onSurfaceHalf NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceTintedElevation3 READ surfaceTintedElevation3 NOTIFY colorsChanged)
    // What the project's components wear in place of the toolkit's defaults.
    Q_PROPERTY(int buttonPadding READ buttonPadding CONSTANT)
    Q_PROPERTY(QColor elevatedButtonForeground READ elevatedButtonForeground NOTIFY colorsChanged)
    Q_PROPERTY(QColor fabBackground READ fabBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor fabForeground READ fabForeground NOTIFY colorsChanged)
    Q_PROPERTY(QColor dialogBackground READ dialogBackground NOTIFY colorsChanged)
    // A header over the page gradient lets a little of what scrolls beneath it show through.
    Q_PROPERTY(double gradientHeaderOpacity READ gradientHeaderOpacity NOTIFY brightnessChanged)
    // The page gradient for each text direction.
    Q_PROPERTY(loomtide::PageGradient pageGradientLeftToRight READ pageGradientLeftToRight NOTIFY colorsChanged)
    Q_PROPERTY(loomtide::PageGradient pageGradientRightToLeft READ pageGradientRightToLeft NOTIFY colorsChanged)
    // Text styles; an empty family is the toolkit's default font.
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY fontsChanged)
    // The family every text of the window is drawn in: the language's own, else the default font's.
    Q_PROPERTY(QString textFamily READ textFamily NOTIFY fontsChanged)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge NOTIFY fontsChanged)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium NOTIFY fontsChanged)
    Q_PROPERTY(QFont bodySmall READ bodySmall NOTIFY fontsChanged)
    Q_PROPERTY(QFont titleMedium READ titleMedium NOTIFY fontsChanged)
    Q_PROPERTY(QFont labelLarge READ labelLarge NOTIFY fontsChanged)
    Q_PROPERTY(QFont headlineSmall READ headlineSmall NOTIFY fontsChanged)
    Q_PROPERTY(QFont headlineSmallBold READ headlineSmallBold NOTIFY fontsChanged)
    // Body large for running explanations: drawn at relaxedLineHeight in onSurfaceVariant.
    Q_PROPERTY(QFont bodyLargeRelaxed READ bodyLarge NOTIFY fontsChanged)
    Q_PROPERTY(double relaxedLineHeight READ relaxedLineHeight CONSTANT)
public:
    // The cross-fade between two themes.
    static constexpr int kChangeMillis = 200;
    // Padding of elevated and text buttons on every side (desktop).
    static constexpr int kButtonPadding = 16;
    static constexpr double kRelaxedLineHeight = 1.45;

    // No default constructor: QML then uses create() (it would make one of its own otherwise).
    explicit AppTheme(QObject* parent);

    // The window's theme, for the QML engine that asks.
    static AppTheme* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // New light and dark themes and the brightness in use. The first call shows its colours at once;
    // later calls cross-fade from the colours shown to the new ones when they differ.
    void setThemes(ThemeColors lightTheme, ThemeColors darkTheme, ThemeBrightness brightness);
    void setBrightness(ThemeBrightness brightness);
    // The language decides the font family of every text style.
    void setLocale(AppLocale locale);

    ThemeBrightness brightness() const { return m_brightness; }
    bool dark() const { return m_brightness == ThemeBrightness::dark; }
    bool changing() const { return m_fade.state() == QAbstractAnimation::Running; }
    // The colours the theme moves to (or shows, when no cross-fade runs).
    const ThemeColors& target() const { return m_target; }
    const ThemeColors& shown() const { return m_shown; }
    const QVariantAnimation& fade() const { return m_fade; }

    QColor primary() const { return m_shown.primary; }
    QColor onPrimary() const { return m_shown.onPrimary; }
    QColor primaryContainer() const { return m_shown.primaryContainer; }
    QColor onPrimaryContainer() const { return m_shown.onPrimaryContainer; }
    QColor secondary() const { return m_shown.secondary; }
    QColor onSecondary() const { return m_shown.onSecondary; }
    QColor secondaryContainer() const { return m_shown.secondaryContainer; }
    QColor onSecondaryContainer() const { return m_shown.onSecondaryContainer; }
    QColor tertiary() const { return m_shown.tertiary; }
    QColor onTertiary() const { return m_shown.onTertiary; }
    QColor tertiaryContainer() const { return m_shown.tertiaryContainer; }
    QColor onTertiaryContainer() const { return m_shown.onTertiaryContainer; }
    QColor error() const { return m_shown.error; }
    QColor onError() const { return m_shown.onError; }
    QColor errorContainer() const { return m_shown.errorContainer; }
    QColor onErrorContainer() const { return m_shown.onErrorContainer; }
    QColor surface() const { return m_shown.surface; }
    QColor onSurface() const { return m_shown.onSurface; }
    QColor onSurfaceVariant() const { return m_shown.onSurfaceVariant; }
    QColor surfaceContainerLowest() const { return m_shown.surfaceContainerLowest; }
    QColor surfaceContainerLow() const { return m_shown.surfaceContainerLow; }
    QColor surfaceContainer() const { return m_shown.surfaceContainer; }
    QColor surfaceContainerHigh() const { return m_shown.surfaceContainerHigh; }
    QColor surfaceContainerHighest() const { return m_shown.surfaceContainerHighest; }
    QColor outline() const { return m_shown.outline; }
    QColor outlineVariant() const { return m_shown.outlineVariant; }
    QColor inverseSurface() const { return m_shown.inverseSurface; }
    QColor onInverseSurface() const { return m_shown.onInverseSurface; }
    QColor inversePrimary() const { return m_shown.inversePrimary; }
    QColor surfaceTint() const { return m_shown.surfaceTint; }
    QColor shadow() const { return m_shown.shadow; }
    QColor scrim() const { return m_shown.scrim; }

    QColor onSurfaceHalf() const;
    QColor surfaceTintedElevation3() const;
    int buttonPadding() const { return kButtonPadding; }
    QColor elevatedButtonForeground() const;
    QColor fabBackground() const { return dark() ? m_shown.primaryContainer : m_shown.primary; }
    QColor fabForeground() const { return dark() ? m_shown.onPrimaryContainer : m_shown.onPrimary; }
    QColor dialogBackground() const { return m_shown.surfaceContainer; }
    double gradientHeaderOpacity() const { return dark() ? 0.93 : 0.95; }
    PageGradient pageGradientLeftToRight() const { return PageGradient::of(m_shown, dark(), false); }
    PageGradient pageGradientRightToLeft() const { return PageGradient::of(m_shown, dark(), true); }

    QString fontFamily() const { return m_fontFamily; }
    QString textFamily() const;
    QFont bodyLarge() const;
    // The default text style of plain texts.
    QFont bodyMedium() const;
    QFont bodySmall() const;
    QFont titleMedium() const;
    QFont labelLarge() const;
    QFont headlineSmall() const;
    QFont headlineSmallBold() const;
    double relaxedLineHeight() const { return kRelaxedLineHeight; }

signals:
    void colorsChanged();
    void brightnessChanged();
    void changingChanged();
    void fontsChanged();

private:
    void moveTo(const ThemeColors& next);

    bool m_hasThemes = false;
    ThemeColors m_light;
    ThemeColors m_dark;
    ThemeBrightness m_brightness = ThemeBrightness::light;
    ThemeColors m_from;
    ThemeColors m_target;
    ThemeColors m_shown;
    QVariantAnimation m_fade;
    QString m_fontFamily;
};

// A role with the surface tint laid over it as on a surface raised to elevation 3 (8 % tint).
QColor tintedAtElevation3(const QColor& surface, const QColor& tint);

} // namespace loomtide
