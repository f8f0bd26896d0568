/*
 * Picks this device's type and model name at compile time from Qt's platform macros, with Linux as
 * the fallback.
 */
#include "core/model/local_device_info.h"

namespace loomtide {

LocalDeviceInfo platformLocalDeviceInfo()
{
#if defined(Q_OS_WIN)
    return LocalDeviceInfo{DeviceType::windows, QStringLiteral("Windows")};
#elif defined(Q_OS_MACOS)
    return LocalDeviceInfo{DeviceType::mac, QStringLiteral("macOS")};
#else
    return LocalDeviceInfo{DeviceType::linux, QStringLiteral("Linux")};
#endif
}

} // namespace loomtide
