#pragma once

#include "core/model/device.h"
#include "core/model/receiving_file.h"
#include "core/model/session_status.h"
#include "core/util/async.h"
#include "core/util/ordered_map.h"

#include <QDateTime>
#include <optional>

namespace loomtide {

// The one session in which this device receives a peer's clipboard.
struct ReceiveSessionState {
    QString sessionId;
    SessionStatus status = SessionStatus::sending;
    Device sender;
    OrderedMap<QString, ReceivingFile> files;
    std::optional<qint64> startTime;
    std::optional<qint64> endTime;
    QString destinationDirectory;
    // Nothing sets it; kept so the record has the same shape everywhere.
    std::optional<OneShot<bool>> responseHandler;
    // The plain text when it came inline.
    std::optional<QString> text;
    // The id of the text file still to receive.
    std::optional<QString> textId;
    // The HTML when it came inline and formatting is preserved.
    std::optional<QString> html;
    std::optional<QString> htmlId;
    std::optional<QString> imageId;
    // When the session began, in UTC.
    QDateTime timestamp;

    bool operator==(const ReceiveSessionState&) const = default;
};

QString toString(const ReceiveSessionState& state);

} // namespace loomtide
