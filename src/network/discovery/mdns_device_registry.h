#pragma once

#include "core/model/device.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace loomtide {

// What mDNS browsing needs of the nearby-devices registry.
class MdnsDeviceRegistry {
public:
    virtual ~MdnsDeviceRegistry() = default;
    // The device whose fingerprint matches (compared lower-cased); none for an absent or empty one.
    virtual std::optional<Device> deviceByFingerprint(const std::optional<QString>& fingerprint) const = 0;
    // Proves over HTTPS that the endpoint is a device (and the expected one, when given).
    virtual QCoro::Task<std::optional<Device>> verifyEndpoint(QString ip, int port,
                                                              std::optional<QString> expectedFingerprint) = 0;
    // Records an mDNS sighting of the device.
    virtual void markSeen(const QString& fingerprint) = 0;
    // Asks for a prompt check of a device whose service went away.
    virtual void onMdnsServiceLost(const QString& fingerprint, const QString& ip, int port) = 0;
};

} // namespace loomtide
