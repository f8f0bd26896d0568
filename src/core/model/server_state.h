#pragma once

#include "core/model/listening_server.h"
#include "core/model/receive_session_state.h"
#include "core/util/async.h"

#include <memory>
#include <optional>

namespace loomtide {

// The running HTTPS server; none while it is stopped.
struct ServerState {
    // Compared by identity.
    std::shared_ptr<ListeningServer> httpServer;
    // The device name the server announces.
    QString alias;
    int port = 0;
    std::optional<ReceiveSessionState> session;
    // The peer whose pairing request is pending.
    std::optional<QString> pairFingerprint;
    // Carries the user's answer to the pending pairing request.
    std::optional<OneShot<bool>> pairResponseHandler;
    // This device's pending copy request, which an incoming paste may carry.
    std::optional<QString> copyId;

    bool operator==(const ServerState&) const = default;
};

QString toString(const ServerState& state);

} // namespace loomtide
