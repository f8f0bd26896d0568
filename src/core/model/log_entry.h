#pragma once

#include "core/model/json_codec.h"

#include <QDateTime>
#include <QString>

namespace loomtide {

// One line of the diagnostics log.
struct LogEntry {
    QDateTime timestamp;
    QString log;

    static LogEntry fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const LogEntry&) const = default;
};

QString toString(const LogEntry& entry);

} // namespace loomtide
