#pragma once

#include "core/model/device.h"
#include "core/model/sending_file.h"
#include "core/model/session_status.h"
#include "core/util/async.h"
#include "core/util/ordered_map.h"

#include <optional>

namespace loomtide {

// One session that sends this device's clipboard to a peer.
struct SendSessionState {
    QString sessionId;
    // The receiver's session id from its paste answer.
    std::optional<QString> remoteSessionId;
    SessionStatus status = SessionStatus::waiting;
    Device target;
    OrderedMap<QString, SendingFile> files;
    // Milliseconds since the epoch.
    std::optional<qint64> startTime;
    std::optional<qint64> endTime;
    // Cancels the session's requests; compared by identity.
    std::optional<CancelToken> cancelToken;
    std::optional<QString> errorMessage;

    bool operator==(const SendSessionState&) const = default;
};

QString toString(const SendSessionState& state);

} // namespace loomtide
