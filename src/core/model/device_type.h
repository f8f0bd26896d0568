#pragma once

#include <QString>
#include <array>

namespace loomtide {

// The kind of a device. The position is stored (hidden device types as a bit mask) and indexes the
// display names, so never reorder.
enum class DeviceType { android, ios, mac, windows, linux, unknown, thisDevice };

inline constexpr std::array<DeviceType, 7> kAllDeviceTypes = {
    DeviceType::android, DeviceType::ios,     DeviceType::mac,       DeviceType::windows,
    DeviceType::linux,   DeviceType::unknown, DeviceType::thisDevice};

// "windows"
QString deviceTypeName(DeviceType type);
// The value of that exact name; every other text gives unknown.
DeviceType deviceTypeFromName(const QString& name);
// "DeviceType.windows"
QString toString(DeviceType type);

} // namespace loomtide
