#pragma once

#include "core/model/device.h"
#include "network/discovery/presence_source.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace loomtide {

// What the multicast announcer and listener need of the nearby-devices registry.
class MulticastPeerRegistry {
public:
    virtual ~MulticastPeerRegistry() = default;

    // Discovery is active.
    virtual bool isDiscoverable() const = 0;
    // Records that the fingerprint announced itself now.
    virtual void markSeen(const QString& fingerprint, PresenceSource source) = 0;
    // Proves the endpoint over HTTPS (hello) before the device is listed.
    virtual QCoro::Task<std::optional<Device>> verifyEndpoint(QString ip, int port,
                                                              std::optional<QString> expected) = 0;
    // True when a device was removed; a mismatching expected fingerprint keeps it.
    virtual bool removeDeviceByIp(const QString& ip, const std::optional<QString>& expected) = 0;
    // The quick check of every known device.
    virtual QCoro::Task<> checkKnownDevices(bool force) = 0;
};

} // namespace loomtide
