#pragma once

#include <QDateTime>
#include <QString>

namespace loomtide {

// One line of the diagnostics log.
struct LogEntry {
    QDateTime timestamp;
    QString log;
    bool operator==(const LogEntry&) const = default;
};

}  // namespace loomtide
