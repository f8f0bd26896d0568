#pragma once

#include "core/model/device.h"
#include "core/model/device_type.h"
#include "core/model/json_codec.h"

#include <QString>
#include <optional>

namespace loomtide {

// A known device, paired or not; stored under "devices".
struct FavoriteDevice {
    // The token this device issued to the peer; the peer presents it as pairId.
    QString id;
    QString fingerprint;
    QString ip;
    int port = 0;
    QString alias;
    // A name the user gave the device; its JSON key comes last.
    std::optional<QString> editedAlias;
    DeviceType deviceType = DeviceType::unknown;
    std::optional<QString> deviceModel;
    // The token the peer issued to this device; none means not paired.
    std::optional<QString> pairId;
    bool allowCopy = true;
    bool allowPaste = true;
    bool hideDevice = false;

    // The device at ip; the user-given name stays behind.
    Device toDevice(const QString& atIp) const;

    static FavoriteDevice fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const FavoriteDevice&) const = default;
};

QString toString(const FavoriteDevice& device);

} // namespace loomtide
