/*
 * Converts device kinds to and from their names; the reverse lookup compares against the forward
 * one.
 */
#include "core/model/device_type.h"

namespace loomtide {

QString deviceTypeName(DeviceType type)
{
    // Indexed by the enumeration value, so the order must match DeviceType.
    static const char* const names[] = {"android", "ios", "mac", "windows", "linux", "unknown", "thisDevice"};
    return QString::fromLatin1(names[static_cast<int>(type)]);
}

DeviceType deviceTypeFromName(const QString& name)
{
    for (DeviceType t : kAllDeviceTypes)
        if (deviceTypeName(t) == name) return t;
    return DeviceType::unknown;
}

QString toString(DeviceType type)
{
    return QStringLiteral("DeviceType.") + deviceTypeName(type);
}

} // namespace loomtide
