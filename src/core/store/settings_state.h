#pragma once

#include "core/model/protocol.h"
#include "core/model/app_locale.h"
#include "core/model/theme_mode.h"

#include <QColor>
#include <QString>

#include <optional>

namespace loomtide {

// Every user setting; the preference keys are its storage.
struct SettingsState {
    QString deviceName = QStringLiteral("My Device");
    int port = kDefaultPort;
    bool multicastScan = true;
    bool mdnsScan = true;
    QString multicastGroup = QStringLiteral("224.0.0.192");
    std::optional<int> multicastPort;
    bool fullNetScan = true;
    std::optional<QString> scanIpRange;
    ThemeMode themeMode = ThemeMode::system;
    std::optional<QColor> primaryColor;
    std::optional<AppLocale> locale;
    int historyDepth = 100;
    bool autostart = true;
    bool closeToTray = true;
    bool saveHistory = true;
    bool preserveFormatting = false;
    bool blockUnpaired = false;
    bool hideUnpaired = false;
    // Bit i set: the DeviceType with index i is hidden.
    int hideDeviceTypes = 0;
    bool shortenIp = false;
    double splitSize = 236.0;

    bool operator==(const SettingsState&) const = default;
};

// "SettingsState(deviceName: My Device, port: 41282, ...)"
QString toString(const SettingsState& state);

} // namespace loomtide
