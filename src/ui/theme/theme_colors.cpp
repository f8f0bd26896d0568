/*
 * Produces the full set of colour roles for one brightness, either from fixed tables or from a
 * generated scheme, and blends two such sets. The placeholder and the generated builder take the
 * same parameters, so either fits a ThemeColorsBuilder. The roles are written out one by one in
 * both tables, in lerp() and in buildAppTheme(). A role added to ThemeColors has to be added in
 * all four places, or it stays an unset QColor there.
 */
#include "ui/theme/theme_colors.h"

#include <cmath>

#include "core/theme/color_scheme.h"

namespace loomtide {

namespace {

QColor mix(const QColor& from, const QColor& to, double t)
{
    // Rounds to the nearest whole step instead of cutting off: from 0 to 255 at t = 0.5 gives
    // 127.5, which becomes 128. At t = 0 and t = 1 the result is exactly a and b. Nothing clamps
    // t, so callers keep it within 0 to 1; beyond that a channel can leave the 0 to 255 that
    // QColor accepts.
    auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
                  channel(from.alpha(), to.alpha()));
}

// Tones (0 black .. 100 white) of the default seed's palettes; the neutrals are greys of equal
// lightness. The generated scheme replaces these.
ThemeColors lightPlaceholder()
{
    // Accents are dark here with white on them, while their containers are pale with dark content.
    // Change a role and its "on" partner together, since text drawn in one has to stay readable on
    // the other.
    ThemeColors c;
    c.primary = QColor(0x32, 0x5B, 0xAF);
    c.onPrimary = Qt::white;
    c.primaryContainer = QColor(0xDD, 0xE1, 0xFE);
    c.onPrimaryContainer = QColor(0x00, 0x1A, 0x43);
    c.secondary = QColor(0x59, 0x5D, 0x77);
    c.onSecondary = Qt::white;
    c.secondaryContainer = QColor(0xDD, 0xE1, 0xFF);
    c.onSecondaryContainer = QColor(0x14, 0x1A, 0x30);
    c.tertiary = QColor(0x7F, 0x50, 0x68);
    c.onTertiary = Qt::white;
    c.tertiaryContainer = QColor(0xFE, 0xD8, 0xEA);
    c.onTertiaryContainer = QColor(0x35, 0x0C, 0x23);
    c.error = QColor(0xBA, 0x1A, 0x1A);
    c.onError = Qt::white;
    c.errorContainer = QColor(0xFF, 0xDA, 0xD6);
    c.onErrorContainer = QColor(0x41, 0x00, 0x02);
    c.surface = QColor(0xF9, 0xF9, 0xF9);
    c.onSurface = QColor(0x1B, 0x1B, 0x1B);
    c.onSurfaceVariant = QColor(0x47, 0x47, 0x47);
    // The containers step from white down to 0xE2, so a higher container is darker. The plain
    // surface, 0xF9, lies between the lowest and the low one.
    c.surfaceContainerLowest = Qt::white;
    c.surfaceContainerLow = QColor(0xF3, 0xF3, 0xF3);
    c.surfaceContainer = QColor(0xEE, 0xEE, 0xEE);
    c.surfaceContainerHigh = QColor(0xE8, 0xE8, 0xE8);
    c.surfaceContainerHighest = QColor(0xE2, 0xE2, 0xE2);
    c.outline = QColor(0x77, 0x77, 0x77);
    c.outlineVariant = QColor(0xC6, 0xC6, 0xC6);
    c.inverseSurface = QColor(0x30, 0x30, 0x30);
    c.onInverseSurface = QColor(0xF1, 0xF1, 0xF1);
    // The same value as the dark table's primary; the dark table's inversePrimary is in turn this
    // table's primary. Keep the two pairs equal when editing either table.
    c.inversePrimary = QColor(0xB9, 0xC3, 0xFF);
    // Copied from primary, so it has to come after primary is set.
    c.surfaceTint = c.primary;
    c.shadow = Qt::black;
    c.scrim = Qt::black;
    return c;
}

// The counterpart of the light table with the contrast reversed: accents are pale with dark
// content, and containers are dark with pale content. Each "on container" accent colour equals the
// light table's container of the same name, for example 0xDD, 0xE1, 0xFE for primary.
ThemeColors darkPlaceholder()
{
    ThemeColors c;
    c.primary = QColor(0xB9, 0xC3, 0xFF);
    c.onPrimary = QColor(0x00, 0x2E, 0x69);
    c.primaryContainer = QColor(0x00, 0x44, 0x94);
    c.onPrimaryContainer = QColor(0xDD, 0xE1, 0xFE);
    c.secondary = QColor(0xC1, 0xC5, 0xE3);
    c.onSecondary = QColor(0x2A, 0x2F, 0x47);
    c.secondaryContainer = QColor(0x41, 0x45, 0x5E);
    c.onSecondaryContainer = QColor(0xDD, 0xE1, 0xFF);
    c.tertiary = QColor(0xED, 0xB7, 0xD1);
    c.onTertiary = QColor(0x4D, 0x22, 0x39);
    c.tertiaryContainer = QColor(0x65, 0x38, 0x50);
    c.onTertiaryContainer = QColor(0xFE, 0xD8, 0xEA);
    c.error = QColor(0xFF, 0xB4, 0xAB);
    c.onError = QColor(0x69, 0x00, 0x05);
    c.errorContainer = QColor(0x93, 0x00, 0x0A);
    c.onErrorContainer = QColor(0xFF, 0xDA, 0xD6);
    c.surface = QColor(0x13, 0x13, 0x13);
    c.onSurface = QColor(0xE2, 0xE2, 0xE2);
    c.onSurfaceVariant = QColor(0xC6, 0xC6, 0xC6);
    // The steps run the other way from the light table: a higher container is lighter, from 0x0E
    // up to 0x35, with the plain surface, 0x13, again between the lowest and the low one.
    c.surfaceContainerLowest = QColor(0x0E, 0x0E, 0x0E);
    c.surfaceContainerLow = QColor(0x1B, 0x1B, 0x1B);
    c.surfaceContainer = QColor(0x1F, 0x1F, 0x1F);
    c.surfaceContainerHigh = QColor(0x2A, 0x2A, 0x2A);
    c.surfaceContainerHighest = QColor(0x35, 0x35, 0x35);
    c.outline = QColor(0x91, 0x91, 0x91);
    c.outlineVariant = QColor(0x47, 0x47, 0x47);
    c.inverseSurface = QColor(0xE2, 0xE2, 0xE2);
    c.onInverseSurface = QColor(0x30, 0x30, 0x30);
    c.inversePrimary = QColor(0x32, 0x5B, 0xAF);
    c.surfaceTint = c.primary;
    c.shadow = Qt::black;
    c.scrim = Qt::black;
    return c;
}

} // namespace

// Blends into a new set and leaves both inputs as they are. Roles are mixed independently, so
// halfway between a light and a dark theme a role and its "on" partner can come close to each
// other.
ThemeColors ThemeColors::lerp(const ThemeColors& o, double t) const
{
    ThemeColors r;
    r.primary = mix(primary, o.primary, t);
    r.onPrimary = mix(onPrimary, o.onPrimary, t);
    r.primaryContainer = mix(primaryContainer, o.primaryContainer, t);
    r.onPrimaryContainer = mix(onPrimaryContainer, o.onPrimaryContainer, t);
    r.secondary = mix(secondary, o.secondary, t);
    r.onSecondary = mix(onSecondary, o.onSecondary, t);
    r.secondaryContainer = mix(secondaryContainer, o.secondaryContainer, t);
    r.onSecondaryContainer = mix(onSecondaryContainer, o.onSecondaryContainer, t);
    r.tertiary = mix(tertiary, o.tertiary, t);
    r.onTertiary = mix(onTertiary, o.onTertiary, t);
    r.tertiaryContainer = mix(tertiaryContainer, o.tertiaryContainer, t);
    r.onTertiaryContainer = mix(onTertiaryContainer, o.onTertiaryContainer, t);
    r.error = mix(error, o.error, t);
    r.onError = mix(onError, o.onError, t);
    r.errorContainer = mix(errorContainer, o.errorContainer, t);
    r.onErrorContainer = mix(onErrorContainer, o.onErrorContainer, t);
    r.surface = mix(surface, o.surface, t);
    r.onSurface = mix(onSurface, o.onSurface, t);
    r.onSurfaceVariant = mix(onSurfaceVariant, o.onSurfaceVariant, t);
    r.surfaceContainerLowest = mix(surfaceContainerLowest, o.surfaceContainerLowest, t);
    r.surfaceContainerLow = mix(surfaceContainerLow, o.surfaceContainerLow, t);
    r.surfaceContainer = mix(surfaceContainer, o.surfaceContainer, t);
    r.surfaceContainerHigh = mix(surfaceContainerHigh, o.surfaceContainerHigh, t);
    r.surfaceContainerHighest = mix(surfaceContainerHighest, o.surfaceContainerHighest, t);
    r.outline = mix(outline, o.outline, t);
    r.outlineVariant = mix(outlineVariant, o.outlineVariant, t);
    r.inverseSurface = mix(inverseSurface, o.inverseSurface, t);
    r.onInverseSurface = mix(onInverseSurface, o.onInverseSurface, t);
    r.inversePrimary = mix(inversePrimary, o.inversePrimary, t);
    // Mixed like any other role; where it equals primary in both sets, as in the placeholders, it
    // equals primary at each step too.
    r.surfaceTint = mix(surfaceTint, o.surfaceTint, t);
    r.shadow = mix(shadow, o.shadow, t);
    r.scrim = mix(scrim, o.scrim, t);
    return r;
}

// The unnamed parameters are there only to keep the signature of a ThemeColorsBuilder.
ThemeColors placeholderThemeColors(ThemeBrightness brightness, std::optional<QColor>,
                                   const std::optional<SystemColors>&)
{
    // A brightness other than dark gets the light table.
    return brightness == ThemeBrightness::dark ? darkPlaceholder() : lightPlaceholder();
}

ThemeColors buildAppTheme(ThemeBrightness brightness, std::optional<QColor> primary,
                          const std::optional<SystemColors>& systemColors)
{
    // The scheme is generated once and each role below is read from it, so all roles come from the
    // same seed. The rest only converts them to QColor.
    const ColorScheme s = seedColorScheme(brightness, primary, systemColors);
    ThemeColors c;
    c.primary = toQColor(s.primary);
    c.onPrimary = toQColor(s.onPrimary);
    c.primaryContainer = toQColor(s.primaryContainer);
    c.onPrimaryContainer = toQColor(s.onPrimaryContainer);
    c.secondary = toQColor(s.secondary);
    c.onSecondary = toQColor(s.onSecondary);
    c.secondaryContainer = toQColor(s.secondaryContainer);
    c.onSecondaryContainer = toQColor(s.onSecondaryContainer);
    c.tertiary = toQColor(s.tertiary);
    c.onTertiary = toQColor(s.onTertiary);
    c.tertiaryContainer = toQColor(s.tertiaryContainer);
    c.onTertiaryContainer = toQColor(s.onTertiaryContainer);
    c.error = toQColor(s.error);
    c.onError = toQColor(s.onError);
    c.errorContainer = toQColor(s.errorContainer);
    c.onErrorContainer = toQColor(s.onErrorContainer);
    c.surface = toQColor(s.surface);
    c.onSurface = toQColor(s.onSurface);
    c.onSurfaceVariant = toQColor(s.onSurfaceVariant);
    c.surfaceContainerLowest = toQColor(s.surfaceContainerLowest);
    c.surfaceContainerLow = toQColor(s.surfaceContainerLow);
    c.surfaceContainer = toQColor(s.surfaceContainer);
    c.surfaceContainerHigh = toQColor(s.surfaceContainerHigh);
    c.surfaceContainerHighest = toQColor(s.surfaceContainerHighest);
    c.outline = toQColor(s.outline);
    c.outlineVariant = toQColor(s.outlineVariant);
    c.inverseSurface = toQColor(s.inverseSurface);
    c.onInverseSurface = toQColor(s.onInverseSurface);
    c.inversePrimary = toQColor(s.inversePrimary);
    // Taken from the scheme's own role, not copied from primary as the placeholders do.
    c.surfaceTint = toQColor(s.surfaceTint);
    c.shadow = toQColor(s.shadow);
    c.scrim = toQColor(s.scrim);
    return c;
}

} // namespace loomtide
