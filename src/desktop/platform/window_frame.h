#pragma once

#include "core/model/theme_mode.h"
#include "core/util/ui_services.h"
#include "desktop/platform/portal_settings.h"

#include <QCoro/QCoroTask>
#include <QWindow>
#include <optional>

namespace loomtide {

// Asks the window manager to draw the window's frame dark or light: the _GTK_THEME_VARIANT property
// that GTK-based window managers read for server-side decorations. Does nothing off X11.
void setWindowFrameBrightness(QWindow& window, ThemeBrightness brightness);

// The frame brightness a stored theme mode asks for.
ThemeBrightness brightnessForThemeMode(ThemeMode stored, ThemeBrightness platform);

// The portal's colour-scheme preference; none when it states none or cannot be asked.
QCoro::Task<std::optional<ThemeBrightness>> portalBrightness(PortalSettings& portal);

// The desktop's current brightness: the portal's colour-scheme preference, else the application
// palette. Never fails. PlatformBrightness follows it as it changes.
QCoro::Task<ThemeBrightness> platformBrightness(PortalSettings& portal);

// The portal's color-scheme value: 1 prefers dark, 2 prefers light, anything else has no preference.
std::optional<ThemeBrightness> brightnessFromColorScheme(const QVariant& value);

// Dark when the application palette's window colour is dark.
ThemeBrightness paletteBrightness();

} // namespace loomtide
