/*
 * Builds a full colour scheme from a single seed colour. The seed is chosen from the user's
 * colour, the system's or a default, then split into a few palettes of fixed hue and chroma. Each
 * palette-based role takes one of those palettes at a tone that depends on light or dark
 * brightness. A table of role names and member pointers lets other code walk the roles without
 * naming them.
 */
#include "core/theme/color_scheme.h"

#include "core/theme/hct.h"

namespace loomtide {

namespace {

// The error palette's fixed red.
constexpr double kErrorHue = 25.0;
// Does not depend on the seed, so the error roles look the same in each scheme of a given
// brightness.
constexpr double kErrorChroma = 84.0;

} // namespace

// Hue and chroma are those of the palette; only the tone varies, from 0 for black to 100 for
// white.
Argb TonalPalette::tone(double t) const
{
    return solveHct(hue, chroma, t);
}

CorePalette CorePalette::fromSeed(Argb seed)
{
    const Hct hct = Hct::fromArgb(seed);
    // CAM16 sees a faint cyan in sRGB greys (its adaptation to the white point is incomplete), and a
    // palette of that faint chroma drifts off grey by a few levels at other tones. A grey seed has
    // no colour to carry, so its palettes are pure greys.
    const bool grey = ((seed >> 16) & 0xff) == ((seed >> 8) & 0xff) && ((seed >> 8) & 0xff) == (seed & 0xff);
    // The test is exact: 0x808080 counts as grey, while 0x808081 does not and keeps its measured
    // chroma. Zero carries through the divisions below, so the secondary and tertiary palettes
    // turn grey too.
    const double chroma = grey ? 0.0 : hct.chroma;
    // These are filled by position, so their order must follow the members of CorePalette. A seed
    // with hue 320 and chroma 48 gives the second palette chroma 16, and the third hue 20 (380
    // wrapped round) with chroma 24. The last two have no chroma, so their hue has no visible
    // effect.
    return CorePalette{
        TonalPalette{hct.hue, chroma},
        TonalPalette{hct.hue, chroma / 3.0},
        TonalPalette{color::sanitizeDegrees(hct.hue + 60.0), chroma / 2.0},
        TonalPalette{kErrorHue, kErrorChroma},
        TonalPalette{hct.hue, 0.0},
        TonalPalette{hct.hue, 0.0},
    };
}

ColorScheme ColorScheme::fromPalette(const CorePalette& p, ThemeBrightness brightness)
{
    const bool dark = brightness == ThemeBrightness::dark;
    // In the calls below the first number is the tone for light and the second for dark. For
    // example, 40, 80 makes primary fairly deep on a light theme and pale on a dark one.
    const auto tone = [dark](const TonalPalette& palette, double light, double darkTone) {
        return palette.tone(dark ? darkTone : light);
    };
    ColorScheme s;
    s.brightness = brightness;
    // For the accent and error colours, each "on" role stays at least 60 tones from its ground in
    // both modes: 40 against 100 and 90 against 10 in light, 80 against 20 and 30 against 90 in
    // dark. Keep that distance when changing a tone, since it is what makes text readable.
    s.primary = tone(p.primary, 40, 80);
    s.onPrimary = tone(p.primary, 100, 20);
    s.primaryContainer = tone(p.primary, 90, 30);
    s.onPrimaryContainer = tone(p.primary, 10, 90);
    s.secondary = tone(p.secondary, 40, 80);
    s.onSecondary = tone(p.secondary, 100, 20);
    s.secondaryContainer = tone(p.secondary, 90, 30);
    s.onSecondaryContainer = tone(p.secondary, 10, 90);
    s.tertiary = tone(p.tertiary, 40, 80);
    s.onTertiary = tone(p.tertiary, 100, 20);
    s.tertiaryContainer = tone(p.tertiary, 90, 30);
    s.onTertiaryContainer = tone(p.tertiary, 10, 90);
    s.error = tone(p.error, 40, 80);
    s.onError = tone(p.error, 100, 20);
    s.errorContainer = tone(p.error, 90, 30);
    s.onErrorContainer = tone(p.error, 10, 90);
    s.surface = tone(p.neutral, 98, 6);
    // From lowest to highest the containers get darker in light mode, 100 down to 90, and lighter
    // in dark mode, 4 up to 22. The plain surface sits between lowest and low in both.
    s.surfaceContainerLowest = tone(p.neutral, 100, 4);
    s.surfaceContainerLow = tone(p.neutral, 96, 10);
    s.surfaceContainer = tone(p.neutral, 94, 12);
    s.surfaceContainerHigh = tone(p.neutral, 92, 17);
    s.surfaceContainerHighest = tone(p.neutral, 90, 22);
    s.onSurface = tone(p.neutral, 10, 90);
    s.onSurfaceVariant = tone(p.neutralVariant, 30, 80);
    s.outline = tone(p.neutralVariant, 50, 60);
    s.outlineVariant = tone(p.neutralVariant, 80, 30);
    // The inverse roles borrow from the opposite mode: inversePrimary is primary with its two
    // tones swapped, and the inverse surface is dark in light mode and light in dark mode.
    s.inverseSurface = tone(p.neutral, 20, 90);
    s.onInverseSurface = tone(p.neutral, 95, 20);
    s.inversePrimary = tone(p.primary, 80, 40);
    // A copy of the finished colour, so primary must be set before this line.
    s.surfaceTint = s.primary;
    s.shadow = 0xFF000000;
    s.scrim = 0xFF000000;
    return s;
}

// The palettes do not depend on brightness. A caller that wants both the light and the dark scheme
// can build them once and call fromPalette twice.
ColorScheme ColorScheme::fromSeed(Argb seed, ThemeBrightness brightness)
{
    return fromPalette(CorePalette::fromSeed(seed), brightness);
}

// Makes the text and the member pointer from the same word, so a role's name cannot drift from the
// field it points to. LOOMTIDE_ROLE(primary) becomes "primary" paired with &ColorScheme::primary.
#define LOOMTIDE_ROLE(name)                                                                                            \
    ColorRole                                                                                                          \
    {                                                                                                                  \
#name, &ColorScheme::name                                                                                      \
    }
// The size is written out, so a new role needs both a line here and a higher count. Too many
// entries fail to compile, but too few compile and leave empty ones at the end. Brightness is not
// listed, as it is not a colour.
const std::array<ColorRole, 32> kColorRoles = {
    LOOMTIDE_ROLE(primary),
    LOOMTIDE_ROLE(onPrimary),
    LOOMTIDE_ROLE(primaryContainer),
    LOOMTIDE_ROLE(onPrimaryContainer),
    LOOMTIDE_ROLE(secondary),
    LOOMTIDE_ROLE(onSecondary),
    LOOMTIDE_ROLE(secondaryContainer),
    LOOMTIDE_ROLE(onSecondaryContainer),
    LOOMTIDE_ROLE(tertiary),
    LOOMTIDE_ROLE(onTertiary),
    LOOMTIDE_ROLE(tertiaryContainer),
    LOOMTIDE_ROLE(onTertiaryContainer),
    LOOMTIDE_ROLE(error),
    LOOMTIDE_ROLE(onError),
    LOOMTIDE_ROLE(errorContainer),
    LOOMTIDE_ROLE(onErrorContainer),
    LOOMTIDE_ROLE(surface),
    LOOMTIDE_ROLE(surfaceContainerLowest),
    LOOMTIDE_ROLE(surfaceContainerLow),
    LOOMTIDE_ROLE(surfaceContainer),
    LOOMTIDE_ROLE(surfaceContainerHigh),
    LOOMTIDE_ROLE(surfaceContainerHighest),
    LOOMTIDE_ROLE(onSurface),
    LOOMTIDE_ROLE(onSurfaceVariant),
    LOOMTIDE_ROLE(outline),
    LOOMTIDE_ROLE(outlineVariant),
    LOOMTIDE_ROLE(inverseSurface),
    LOOMTIDE_ROLE(onInverseSurface),
    LOOMTIDE_ROLE(inversePrimary),
    LOOMTIDE_ROLE(surfaceTint),
    LOOMTIDE_ROLE(shadow),
    LOOMTIDE_ROLE(scrim),
};
#undef LOOMTIDE_ROLE

Argb themeSeed(std::optional<QColor> primaryColor, const std::optional<SystemColors>& systemColors)
{
    // An invalid QColor counts as no choice, so the search moves on to the system colour and then
    // to the default. rgba() already packs its value as 0xAARRGGBB, the layout of Argb, so a cast
    // is enough.
    if (primaryColor && primaryColor->isValid()) return Argb(primaryColor->rgba());
    if (systemColors && systemColors->primary.isValid()) return Argb(systemColors->primary.rgba());
    return kDefaultSeedColor;
}

ColorScheme seedColorScheme(ThemeBrightness brightness, std::optional<QColor> primaryColor,
                            const std::optional<SystemColors>& systemColors)
{
    // The system colours matter only when the user's colour is absent or invalid.
    return ColorScheme::fromSeed(themeSeed(primaryColor, systemColors), brightness);
}

} // namespace loomtide
