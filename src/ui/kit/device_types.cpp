#include "ui/kit/device_types.h"

#include "core/model/device_type.h"

namespace loomtide {

QString deviceTypeDisplayName(DeviceType type)
{
    switch (type) {
    case DeviceType::android:
        return QStringLiteral("Android");
    case DeviceType::ios:
        return QStringLiteral("iOS");
    case DeviceType::mac:
        return QStringLiteral("Mac");
    case DeviceType::windows:
        return QStringLiteral("Windows");
    case DeviceType::linux:
        return QStringLiteral("Linux");
    case DeviceType::unknown:
        return QStringLiteral("Unknown");
    case DeviceType::thisDevice:
        return QStringLiteral("This Device");
    }
    return QStringLiteral("Unknown");
}

int deviceTypeIcon(DeviceType type)
{
    // Material Design Icons code points; the icon table maps each to itself.
    switch (type) {
    case DeviceType::android:
        return 0xF0032;
    case DeviceType::ios:
        return 0xF0037;
    case DeviceType::mac:
        return 0xF0035;
    case DeviceType::windows:
        return 0xF05B3;
    case DeviceType::linux:
        return 0xF033D;
    case DeviceType::unknown:
        return 0xF0625;
    case DeviceType::thisDevice:
        return 0xF0379;
    }
    return 0xF0625;
}

namespace {
// The type at an index; unknown for an index out of range.
DeviceType fromIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(kAllDeviceTypes.size())) return DeviceType::unknown;
    return kAllDeviceTypes[static_cast<std::size_t>(index)];
}
} // namespace

QString DeviceTypes::name(int type)
{
    return deviceTypeDisplayName(fromIndex(type));
}

int DeviceTypes::icon(int type)
{
    return deviceTypeIcon(fromIndex(type));
}

} // namespace loomtide
