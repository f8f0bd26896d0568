/*
 * Maps theme modes to their names and back.
 */
#include "core/model/theme_mode.h"

namespace loomtide {

QString themeModeName(ThemeMode mode)
{
    // Indexed by the enum's value, so both must keep the same order.
    static const char* const names[] = {"system", "light", "dark"};
    return QString::fromLatin1(names[static_cast<int>(mode)]);
}

std::optional<ThemeMode> themeModeFromName(const QString& name)
{
    // The search compares exactly, so "Dark" finds nothing, and a mode left out of kAllThemeModes
    // could not be read back.
    for (ThemeMode m : kAllThemeModes)
        if (themeModeName(m) == name) return m;
    return std::nullopt;
}

QString toString(ThemeMode mode)
{
    return QStringLiteral("ThemeMode.") + themeModeName(mode);
}

} // namespace loomtide
