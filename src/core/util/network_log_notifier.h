#pragma once

#include "core/model/log_entry.h"
#include "core/util/state_notifier.h"
#include "core/util/time_source.h"

#include <vector>

namespace loomtide {

// The diagnostics log shown to users: the newest lines of discovery and the peer protocol.
class NetworkLogNotifier : public StateNotifier<std::vector<LogEntry>> {
public:
    // The diagnostics page shows at most this many lines.
    static constexpr int kMaxEntries = 300;

    explicit NetworkLogNotifier(TimeSource& time = systemTime(), QObject* parent = nullptr);

    // Also logs the line at INFO on logger "Network". Never fails.
    void add(const QString& line);
    void clear();

private:
    TimeSource& m_time;
};

} // namespace loomtide
