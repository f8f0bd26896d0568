#pragma once

#include <QString>
#include <array>
#include <optional>

namespace loomtide {

enum class ThemeMode { system, light, dark };

inline constexpr std::array<ThemeMode, 3> kAllThemeModes = {ThemeMode::system, ThemeMode::light, ThemeMode::dark};

// "system", "light", "dark": also the stored form.
QString themeModeName(ThemeMode mode);
// The mode of that exact name, none for any other text.
std::optional<ThemeMode> themeModeFromName(const QString& name);
// "ThemeMode.dark"
QString toString(ThemeMode mode);

} // namespace loomtide
