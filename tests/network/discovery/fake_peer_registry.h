/*
 * Logs the registry calls as text lines in call order, so a test can compare their order and
 * arguments in a single list. The answers are fixed by two flags, apart from verifyEndpoint, which
 * reports no device whatever it is asked; isDiscoverable leaves no entry in the log.
 */
#pragma once

#include "network/discovery/multicast_peer_registry.h"

#include <QStringList>

namespace loomtide::test {

// Records what the multicast side asks of the registry.
class FakePeerRegistry final : public MulticastPeerRegistry {
public:
    bool discoverable = true;
    // Whether removeDeviceByIp finds a matching device.
    bool removes = true;
    QStringList calls;

    bool isDiscoverable() const override { return discoverable; }
    void markSeen(const QString& fingerprint, PresenceSource source) override
    {
        calls << QStringLiteral("markSeen %1 %2").arg(fingerprint, toString(source));
    }
    QCoro::Task<std::optional<Device>> verifyEndpoint(QString ip, int port, std::optional<QString> expected) override
    {
        calls << QStringLiteral("verifyEndpoint %1:%2 %3")
                     .arg(ip)
                     .arg(port)
                     .arg(expected.value_or(QStringLiteral("none")));
        co_return std::nullopt;
    }
    bool removeDeviceByIp(const QString& ip, const std::optional<QString>& expected) override
    {
        calls << QStringLiteral("removeDeviceByIp %1 %2").arg(ip, expected.value_or(QStringLiteral("none")));
        // The result depends on the flag alone, not on the address or the expected fingerprint.
        return removes;
    }
    QCoro::Task<> checkKnownDevices(bool force) override
    {
        // The bool is formatted as a number, so a forced call reads "checkKnownDevices 1" and an
        // unforced one "checkKnownDevices 0".
        calls << QStringLiteral("checkKnownDevices %1").arg(force);
        co_return;
    }
};

} // namespace loomtide::test
