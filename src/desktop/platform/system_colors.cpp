/*
 * Asks the settings portal for the desktop's accent colour, checks the answer with
 * accentColorFromPortal(), seeds a light scheme with it and hands back that scheme's primary
 * colour. The overload without a portal creates its own and awaits the other one. A missing or
 * malformed answer gives no colours and prints nothing, while an exception from the read is
 * printed first.
 */
#include "desktop/platform/system_colors.h"

#include "core/theme/color_scheme.h"
#include "core/util/error.h"

#include <QByteArray>
#include <cstdio>

namespace loomtide {

namespace {
const QString kPrefix = DBusPortalSettings::kService + QStringLiteral(": ");
}

void printToConsole(const QString& line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

std::optional<QColor> accentColorFromPortal(const QVariant& value)
{
    const QVariantList parts = value.toList();
    // toList() would also convert a string list, so the exact type is required besides the three
    // parts.
    if (value.typeId() != QMetaType::QVariantList || parts.size() != 3) return std::nullopt;
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        if (parts[i].typeId() != QMetaType::Double) return std::nullopt;
        // NaN fails both comparisons below, so the negated form rejects it too.
        rgb[i] = parts[i].toDouble();
        // The portal answers an out-of-range value when the desktop has no accent colour.
        if (!(rgb[i] >= 0.0 && rgb[i] <= 1.0)) return std::nullopt;
    }
    return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]));
}

QCoro::Task<std::optional<SystemColors>> loadSystemColors(PortalSettings& portal, ConsolePrint print)
{
    // There is no core palette on this platform: that source gives nothing, silently.
    try {
        std::optional<QVariant> value =
            co_await portal.read(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"));
        std::optional<QColor> accent = value ? accentColorFromPortal(*value) : std::nullopt;
        if (accent) {
            print(kPrefix + QStringLiteral("detected accent colour ") + accent->name());
            // The platform's colours are the light scheme that the accent colour seeds.
            const ColorScheme scheme = ColorScheme::fromSeed(Argb(accent->rgba()), ThemeBrightness::light);
            co_return SystemColors{toQColor(scheme.primary)};
        }
    } catch (const std::exception& e) {
        print(kPrefix + QStringLiteral("failed to read the accent colour: ") + errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<SystemColors>> loadSystemColors()
{
    // The inner coroutine holds this object by reference, so it is awaited here: passing its task
    // straight on would destroy the portal while the read is pending.
    DBusPortalSettings portal;
    std::optional<SystemColors> colors = co_await loadSystemColors(portal);
    co_return colors;
}

} // namespace loomtide
