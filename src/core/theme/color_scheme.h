#pragma once

#include "core/model/system_colors.h"
#include "core/theme/color_math.h"
#include "core/util/ui_services.h"

#include <QColor>
#include <array>
#include <optional>
#include <string_view>

namespace loomtide {

// The theme's seed when neither the user nor the platform gives a colour.
inline constexpr Argb kDefaultSeedColor = 0xFF315AAE;

// One hue and chroma; its tones run from black (0) to white (100).
struct TonalPalette {
    double hue = 0.0;
    double chroma = 0.0;

    Argb tone(double tone) const;
    bool operator==(const TonalPalette&) const = default;
};

// The six palettes of a seed: primary at the seed's hue and chroma, secondary a third as colourful,
// tertiary 60° on and half as colourful, a fixed red for errors, and pure greys for the neutrals.
// A grey seed (equal red, green and blue) gives grey primary, secondary and tertiary palettes.
struct CorePalette {
    TonalPalette primary, secondary, tertiary, error, neutral, neutralVariant;

    static CorePalette fromSeed(Argb seed);
};

// The colour roles of one brightness.
struct ColorScheme {
    ThemeBrightness brightness = ThemeBrightness::light;
    Argb primary = 0, onPrimary = 0, primaryContainer = 0, onPrimaryContainer = 0;
    Argb secondary = 0, onSecondary = 0, secondaryContainer = 0, onSecondaryContainer = 0;
    Argb tertiary = 0, onTertiary = 0, tertiaryContainer = 0, onTertiaryContainer = 0;
    Argb error = 0, onError = 0, errorContainer = 0, onErrorContainer = 0;
    Argb surface = 0, surfaceContainerLowest = 0, surfaceContainerLow = 0, surfaceContainer = 0,
         surfaceContainerHigh = 0, surfaceContainerHighest = 0;
    Argb onSurface = 0, onSurfaceVariant = 0, outline = 0, outlineVariant = 0;
    Argb inverseSurface = 0, onInverseSurface = 0, inversePrimary = 0;
    Argb surfaceTint = 0, shadow = 0, scrim = 0;

    static ColorScheme fromSeed(Argb seed, ThemeBrightness brightness);
    static ColorScheme fromPalette(const CorePalette& palette, ThemeBrightness brightness);

    bool operator==(const ColorScheme&) const = default;
};

// Every role by name, for code that walks all of them (bindings, tests).
struct ColorRole {
    std::string_view name;
    Argb ColorScheme::*member;
};
extern const std::array<ColorRole, 32> kColorRoles;

// The seed is the user's colour when there is one, else the primary of the platform's colours, else
// kDefaultSeedColor.
Argb themeSeed(std::optional<QColor> primaryColor, const std::optional<SystemColors>& systemColors);
ColorScheme seedColorScheme(ThemeBrightness brightness, std::optional<QColor> primaryColor = std::nullopt,
                            const std::optional<SystemColors>& systemColors = std::nullopt);

inline QColor toQColor(Argb argb)
{
    return QColor::fromRgba(argb);
}

} // namespace loomtide
