#pragma once

#include "core/model/device.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace loomtide {

// The two requests by which the registry asks a peer who it is. Neither fails: a peer that does
// not answer, answers badly or is not the expected device gives none.
class DiscoveryRequests {
public:
    virtual ~DiscoveryRequests() = default;
    // GET of the peer's info route, optionally announcing this device.
    virtual QCoro::Task<std::optional<Device>> requestInfo(bool announce, QString ip, int port,
                                                           std::optional<QString> expectedFingerprint) = 0;
    // POST of this device's description to the peer's hello route, which makes the peer list it.
    virtual QCoro::Task<std::optional<Device>> sendHello(std::optional<QString> expectedFingerprint, QString ip,
                                                         int port) = 0;
};

} // namespace loomtide
