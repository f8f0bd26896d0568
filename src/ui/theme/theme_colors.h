#pragma once

#include "core/model/system_colors.h"
#include "core/util/ui_services.h"

#include <QColor>
#include <functional>
#include <optional>

namespace loomtide {

// The colour roles of one theme (one brightness), as the window's components read them.
struct ThemeColors {
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
    QColor surfaceTint;
    QColor shadow;
    QColor scrim;

    bool operator==(const ThemeColors&) const = default;

    // Every role at t between this (0) and other (1), channel by channel.
    ThemeColors lerp(const ThemeColors& other, double t) const;
};

// Builds the colours of one brightness from the user's primary colour and the platform's colours.
using ThemeColorsBuilder = std::function<ThemeColors(ThemeBrightness brightness, std::optional<QColor> primary,
                                                     const std::optional<SystemColors>& systemColors)>;

// The colours of one brightness from the user's primary colour, else the platform's primary, else the
// default seed, by the colour scheme generated from that seed.
ThemeColors buildAppTheme(ThemeBrightness brightness, std::optional<QColor> primary = std::nullopt,
                          const std::optional<SystemColors>& systemColors = std::nullopt);

// The fixed colours the window wears until the scheme is generated from a seed: tones of the
// default seed 0xFF315AAE with pure grey neutrals. Ignores the primary and system colours.
ThemeColors placeholderThemeColors(ThemeBrightness brightness, std::optional<QColor> primary = std::nullopt,
                                   const std::optional<SystemColors>& systemColors = std::nullopt);

} // namespace loomtide
