#pragma once

#include "core/model/device_type.h"

#include <QString>

namespace loomtide {

// This device as it describes itself to peers.
struct LocalDeviceInfo {
    DeviceType deviceType = DeviceType::unknown;
    QString deviceModel;

    bool operator==(const LocalDeviceInfo&) const = default;
};

// The platform this build runs on: windows "Windows", mac "macOS", otherwise linux "Linux".
LocalDeviceInfo platformLocalDeviceInfo();

} // namespace loomtide
