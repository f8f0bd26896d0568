/*
 * Holds the user settings as a plain value that can be copied and compared. A default-constructed
 * state takes its values from the fallbacks declared beside the preference keys, without reading
 * any storage.
 */
#pragma once

#include "core/model/app_locale.h"
#include "core/model/theme_mode.h"
#include "core/store/preference_keys.h"

#include <QColor>
#include <QString>

#include <optional>

namespace loomtide {

// Every user setting; the preference keys are its storage.
struct SettingsState {
    QString deviceName = prefs::deviceName.fallback;
    int port = prefs::port.fallback;
    bool multicastScan = prefs::multicastScan.fallback;
    bool mdnsScan = prefs::mdnsScan.fallback;
    QString multicastGroup = prefs::multicastGroup.fallback;
    // An empty optional is a state of its own: it compares unequal to a held value, 0 included,
    // and prints as "null".
    std::optional<int> multicastPort = prefs::multicastPort.fallback;
    bool fullNetScan = prefs::fullNetScan.fallback;
    std::optional<QString> scanIpRange = prefs::scanIpRange.fallback;
    ThemeMode themeMode = prefs::themeMode.fallback;
    std::optional<QColor> primaryColor = prefs::primaryColor.fallback;
    std::optional<AppLocale> locale = prefs::locale.fallback;
    int historyDepth = prefs::historyDepth.fallback;
    bool autostart = prefs::autostart.fallback;
    bool closeToTray = prefs::closeToTray.fallback;
    bool saveHistory = prefs::saveHistory.fallback;
    bool preserveFormatting = prefs::preserveFormatting.fallback;
    bool blockUnpaired = prefs::blockUnpaired.fallback;
    bool hideUnpaired = prefs::hideUnpaired.fallback;
    // Bit i set: the DeviceType with index i is hidden.
    int hideDeviceTypes = prefs::hideDeviceTypes.fallback;
    bool shortenIp = prefs::shortenIp.fallback;
    double splitSize = prefs::splitSize.fallback;

    // Compares member by member, so a newly added field takes part without a change here, unlike
    // in toString. The split size is compared exactly, with no tolerance, so a tiny rounding
    // difference makes two states unequal.
    bool operator==(const SettingsState&) const = default;
};

// "SettingsState(deviceName: My Device, port: 41282, ...)"
QString toString(const SettingsState& state);

} // namespace loomtide
