/*
 * Maps a device type to the name and the icon shown for it, with one switch for each result. The
 * calls made from QML take a plain int, turn it into a DeviceType by its position in
 * kAllDeviceTypes and then go through the same two switches, so both kinds of caller get the same
 * answers.
 */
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
    // Reached only by a value that matches no case, such as a stray int cast to the enumeration.
    return QStringLiteral("Unknown");
}

Icon deviceTypeIcon(DeviceType type)
{
    switch (type) {
    case DeviceType::android:
        return Icon::Android;
    case DeviceType::ios:
        return Icon::AppleIos;
    case DeviceType::mac:
        return Icon::Apple;
    case DeviceType::windows:
        return Icon::MicrosoftWindows;
    case DeviceType::linux:
        return Icon::Linux;
    case DeviceType::unknown:
        return Icon::HelpCircleOutline;
    case DeviceType::thisDevice:
        return Icon::Monitor;
    }
    return Icon::HelpCircleOutline;
}

namespace {
// The type at an index; unknown for an index out of range.
DeviceType fromIndex(int index)
{
    // Checked while still signed: -1 cast to std::size_t would become a huge index.
    if (index < 0 || index >= static_cast<int>(kAllDeviceTypes.size())) return DeviceType::unknown;
    return kAllDeviceTypes[static_cast<std::size_t>(index)];
}
} // namespace

QString DeviceTypes::name(int type)
{
    return deviceTypeDisplayName(fromIndex(type));
}

Icon DeviceTypes::icon(int type)
{
    return deviceTypeIcon(fromIndex(type));
}

} // namespace loomtide
