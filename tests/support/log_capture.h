#pragma once

#include "core/util/log.h"

#include <QStringList>

#include <vector>

namespace loomtide::test {

// Collects every published log record while alive; restores the root level afterwards.
class LogCapture {
public:
    explicit LogCapture(LogLevel level = LogLevel::All) : m_previous(LogRoot::level())
    {
        LogRoot::setLevel(level);
        m_id = LogRoot::addListener([this](const LogRecord& record) { m_records.push_back(record); });
    }
    ~LogCapture()
    {
        LogRoot::removeListener(m_id);
        LogRoot::setLevel(m_previous);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogRecord>& records() const { return m_records; }
    QStringList messages() const
    {
        QStringList out;
        for (const auto& r : m_records)
            out << r.message;
        return out;
    }
    // Every printed line, as the console would show it.
    QString printed() const
    {
        QString out;
        for (const auto& r : m_records)
            out += formatLogRecord(r) + QLatin1Char('\n');
        return out;
    }
    void clear() { m_records.clear(); }

private:
    LogLevel m_previous;
    int m_id = 0;
    std::vector<LogRecord> m_records;
};

} // namespace loomtide::test
