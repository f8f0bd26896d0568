/*
 * Turns a settings snapshot into one line of readable text. Each field becomes a "label: value"
 * string, with small helpers covering booleans and optional values, and the strings are then
 * joined inside a single pair of brackets.
 */
#include "core/store/settings_state.h"

#include <QStringList>

namespace loomtide {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The formatter runs only when a value is present, so the lambdas passed in need no empty case. An
// optional that holds an empty string still goes through the formatter and prints as nothing, not
// as "null".
template <typename T, typename F>
QString optionalText(const std::optional<T>& value, F format)
{
    return value ? format(*value) : QStringLiteral("null");
}

} // namespace

QString toString(const SettingsState& s)
{
    // The list is kept by hand, so a new field in the struct shows up here only once a line is
    // added for it. Colours print with alpha first, so opaque red is "#ffff0000". The device-type
    // mask prints as a decimal number: bits 0 and 2 set give 5.
    const QStringList fields = {
        QStringLiteral("deviceName: ") + s.deviceName,
        QStringLiteral("port: ") + QString::number(s.port),
        QStringLiteral("multicastScan: ") + boolText(s.multicastScan),
        QStringLiteral("mdnsScan: ") + boolText(s.mdnsScan),
        QStringLiteral("multicastGroup: ") + s.multicastGroup,
        QStringLiteral("multicastPort: ") + optionalText(s.multicastPort, [](int p) { return QString::number(p); }),
        QStringLiteral("fullNetScan: ") + boolText(s.fullNetScan),
        QStringLiteral("scanIpRange: ") + optionalText(s.scanIpRange, [](const QString& r) { return r; }),
        QStringLiteral("themeMode: ") + toString(s.themeMode),
        QStringLiteral("primaryColor: ") +
            optionalText(s.primaryColor, [](const QColor& c) { return c.name(QColor::HexArgb); }),
        QStringLiteral("locale: ") + optionalText(s.locale, [](AppLocale l) { return appLocaleName(l); }),
        QStringLiteral("historyDepth: ") + QString::number(s.historyDepth),
        QStringLiteral("autostart: ") + boolText(s.autostart),
        QStringLiteral("closeToTray: ") + boolText(s.closeToTray),
        QStringLiteral("saveHistory: ") + boolText(s.saveHistory),
        QStringLiteral("preserveFormatting: ") + boolText(s.preserveFormatting),
        QStringLiteral("blockUnpaired: ") + boolText(s.blockUnpaired),
        QStringLiteral("hideUnpaired: ") + boolText(s.hideUnpaired),
        QStringLiteral("hideDeviceTypes: ") + QString::number(s.hideDeviceTypes),
        QStringLiteral("shortenIp: ") + boolText(s.shortenIp),
        QStringLiteral("splitSize: ") + QString::number(s.splitSize),
    };
    // The separator goes between entries only, so there is no trailing comma to strip.
    return QStringLiteral("SettingsState(") + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace loomtide
