#pragma once

#include "core/model/device_type.h"
#include "core/model/json_codec.h"

#include <QString>
#include <optional>

namespace loomtide {

// A device describing itself: the info answer, the hello body and answer, and part of a pairing.
struct RegisterDto {
    QString alias;
    std::optional<QString> deviceModel;
    std::optional<DeviceType> deviceType;
    QString fingerprint;
    std::optional<qint64> port;
    QString version;

    static RegisterDto fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const RegisterDto&) const = default;
};

QString toString(const RegisterDto& dto);

} // namespace loomtide
