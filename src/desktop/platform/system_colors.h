#pragma once

#include "core/model/system_colors.h"
#include "desktop/platform/portal_settings.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace loomtide {

using ConsolePrint = std::function<void(const QString& line)>;

// One line on standard output, as a debug print.
void printToConsole(const QString& line);

// The desktop's colours: the light scheme seeded by the portal's accent colour, or none. Never fails; each failure is
// printed.
QCoro::Task<std::optional<SystemColors>> loadSystemColors();
QCoro::Task<std::optional<SystemColors>> loadSystemColors(PortalSettings& portal, ConsolePrint print = printToConsole);

// The portal's accent-color value, three doubles (r, g, b) within 0..1; none for any other value.
std::optional<QColor> accentColorFromPortal(const QVariant& value);

} // namespace loomtide
