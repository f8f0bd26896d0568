#pragma once

#include "core/model/app_locale.h"
#include "core/model/protocol.h"
#include "core/model/theme_mode.h"

#include <QColor>
#include <QString>

#include <limits>
#include <optional>

namespace loomtide {

// One stored setting: its key in the preferences file, its type (T) and the value it reads as when
// it is absent or cannot be used. Whole numbers also carry the range a stored number must lie in.
// A stored value of another JSON type reads as the fallback with a warning, and the next write of
// the key first keeps a copy of the file.
template <typename T>
struct Preference {
    const char* key;
    T fallback;
    qint64 min = std::numeric_limits<int>::min();
    qint64 max = std::numeric_limits<int>::max();
    // Out of range is logged as unusable data (kept aside on the next write), or read quietly as
    // the fallback (ports: an old or hand-edited value is no damage).
    bool rangeIsDamage = true;
};

// The settings, each stated once: SettingsState takes its defaults from here.
namespace prefs {

inline constexpr qint64 kMinPort = 1;
inline constexpr qint64 kMaxPort = 65535;

inline const Preference<QString> deviceName{"alias", QStringLiteral("My Device")};
inline const Preference<int> port{"port", kDefaultPort, kMinPort, kMaxPort, false};
inline const Preference<bool> multicastScan{"multicast_scan", true};
inline const Preference<bool> mdnsScan{"mdns_scan", true};
inline const Preference<QString> multicastGroup{"multicast_group", QStringLiteral("224.0.0.192")};
inline const Preference<std::optional<int>> multicastPort{"multicast_port", std::nullopt, kMinPort, kMaxPort, false};
inline const Preference<bool> fullNetScan{"full_net_scan", true};
inline const Preference<std::optional<QString>> scanIpRange{"scan_ip_range", std::nullopt};
// Stored by name ("system", "light", "dark"); an unknown name reads as system.
inline const Preference<ThemeMode> themeMode{"theme_mode", ThemeMode::system};
// Stored as the ARGB number.
inline const Preference<std::optional<QColor>> primaryColor{"primary_color", std::nullopt};
// Stored as the locale's tag; absent while the interface follows the device language.
inline const Preference<std::optional<AppLocale>> locale{"locale", std::nullopt};
inline const Preference<int> historyDepth{"history_depth", 100};
inline const Preference<bool> autostart{"autostart", true};
inline const Preference<bool> closeToTray{"close_to_tray", true};
inline const Preference<bool> saveHistory{"save_history", true};
inline const Preference<bool> preserveFormatting{"preserve_formatting", false};
inline const Preference<bool> blockUnpaired{"block_unpaired", false};
inline const Preference<bool> hideUnpaired{"hide_unpaired", false};
// Bit i set: the DeviceType with index i is hidden.
inline const Preference<int> hideDeviceTypes{"hide_device_types", 0};
inline const Preference<bool> shortenIp{"shorten_ip", false};
// Read only: the width of the wide layout's side panel.
inline const Preference<double> splitSize{"split_size", 236.0};
inline const Preference<bool> welcomeCompleted{"welcome_completed", false};

} // namespace prefs

} // namespace loomtide
