#pragma once

#include "core/model/device_type.h"

#include <QString>
#include <optional>

namespace loomtide {

struct RegisterDto;

// A peer as this device sees it.
struct Device {
    QString ip;
    int port = 0;
    QString fingerprint;
    QString alias;
    std::optional<QString> deviceModel;
    DeviceType deviceType = DeviceType::unknown;

    // The peer at ip as its own description gives it; the given port stands in when the
    // description has none or one outside 1..65535.
    static Device fromRegisterDto(const RegisterDto& dto, const QString& ip, int port);

    bool operator==(const Device&) const = default;
};

QString toString(const Device& device);

} // namespace loomtide
