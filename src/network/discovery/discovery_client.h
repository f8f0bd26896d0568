#pragma once

#include "core/model/device.h"
#include "core/model/local_device_info.h"
#include "core/model/protocol.h"
#include "core/model/register_dto.h"
#include "core/model/server_state.h"
#include "core/security/peer_fingerprint_registry.h"
#include "core/util/network_log_notifier.h"
#include "network/discovery/discovery_requests.h"
#include "network/http/http_client.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace loomtide {

// The settings a description of this device reads when no server runs.
struct DiscoverySettings {
    QString deviceName;
    int port = kDefaultPort;
};

struct DiscoveryClientServices {
    // The short peer client (2 s time-outs), shared with the other discovery requests.
    std::shared_ptr<HttpClient> shortClient;
    PeerFingerprintRegistry& registry;
    NetworkLogNotifier& networkLog;
    LocalDeviceInfo localDevice;
    // This device's certificate fingerprint.
    QString fingerprint;
    // Read at the moment of use.
    std::function<std::optional<ServerState>()> server;
    std::function<DiscoverySettings()> settings;
};

// The requests by which this device asks another who answers at an address. A request gives a
// device only when the answer's fingerprint is the one the TLS handshake showed (and the one the
// caller expects, when it expects one); no request ever fails.
class DiscoveryClient final : public DiscoveryRequests {
public:
    explicit DiscoveryClient(DiscoveryClientServices services);

    QCoro::Task<std::optional<Device>> requestInfo(bool announce, QString ip, int port,
                                                   std::optional<QString> expectedFingerprint = std::nullopt) override;
    QCoro::Task<std::optional<Device>> sendHello(std::optional<QString> expectedFingerprint, QString ip,
                                                 int port) override;
    // True when this device's own server answers its info route with 412.
    QCoro::Task<bool> isLocalServerAlive(int port);

    RegisterDto ownRegisterDto() const;
    // False when the handshake at ip:port showed another certificate than fingerprint.
    bool checkObservedFingerprint(const QString& ip, int port, const QString& fingerprint);

private:
    // The answer's description when it passes both fingerprint checks.
    std::optional<Device> verified(const HttpAnswer& answer, const QString& ip, int port,
                                   const std::optional<QString>& expectedFingerprint);

    DiscoveryClientServices m_services;
};

} // namespace loomtide
