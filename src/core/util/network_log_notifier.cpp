/*
 * Keeps a bounded list of timestamped lines as notifier state and also sends each line to the
 * general log.
 */
#include "core/util/network_log_notifier.h"

#include "core/util/log.h"

namespace loomtide {

NetworkLogNotifier::NetworkLogNotifier(TimeSource& time, QObject* parent) : StateNotifier({}, parent), m_time(time)
{}

void NetworkLogNotifier::add(const QString& line)
{
    Logger::get(QStringLiteral("Network")).info(line);
    std::vector<LogEntry> next;
    const auto& current = state();
    // Room is left for the new line: with 300 stored, the newest 299 are kept and the oldest goes.
    const size_t keep = std::min(current.size(), static_cast<size_t>(kMaxEntries - 1));
    next.reserve(keep + 1);
    next.insert(next.end(), current.end() - static_cast<std::ptrdiff_t>(keep), current.end());
    next.push_back(LogEntry{m_time.wallNow(), line});
    setState(std::move(next));
}

void NetworkLogNotifier::clear()
{
    // Clearing an already empty list signals no change.
    setState({});
}

} // namespace loomtide
