#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace loomtide {

enum class LogLevel : int { All = 0, Fine = 500, Info = 800, Warning = 900 };

QString logLevelName(LogLevel level);

struct LogRecord {
    LogLevel level = LogLevel::Info;
    QString message;
    QString loggerName;
    std::chrono::system_clock::time_point time;
    std::optional<QString> error;
    std::optional<QString> stackTrace;
};

using LogListener = std::function<void(const LogRecord&)>;

// Root of every named logger: one level, one stream of records.
class LogRoot {
public:
    static void setLevel(LogLevel level);
    static LogLevel level();
    static bool isLoggable(LogLevel level) { return static_cast<int>(level) >= static_cast<int>(LogRoot::level()); }
    // Returns an id for removeListener.
    static int addListener(LogListener listener);
    static void removeListener(int id);
    static void publish(const LogRecord& record);
};

// A component's named logger; cheap to copy, created on first use by name.
class Logger {
public:
    explicit Logger(QString name) : m_name(std::move(name)) {}
    static Logger get(const QString& name) { return Logger(name); }

    const QString& name() const { return m_name; }
    void log(LogLevel level, const QString& message, std::optional<QString> error = std::nullopt,
             std::optional<QString> stackTrace = std::nullopt) const;
    void fine(const QString& message) const { log(LogLevel::Fine, message); }
    void info(const QString& message) const { log(LogLevel::Info, message); }
    void warning(const QString& message, std::optional<QString> error = std::nullopt,
                 std::optional<QString> stackTrace = std::nullopt) const
    {
        log(LogLevel::Warning, message, std::move(error), std::move(stackTrace));
    }

private:
    QString m_name;
};

// Local time as "2026-12-14 20:31:12.345", with microseconds appended when not zero.
QString formatLogTime(std::chrono::system_clock::time_point time);

// Control characters and bidi overrides are escaped so that outside text (a peer's name) can neither
// forge console lines nor reorder them.
QString escapeControlCharacters(const QString& text);

// The text the console printer writes for one record, lines joined by '\n', without a final newline.
QString formatLogRecord(const LogRecord& record);

// The console printer: writes formatLogRecord(record) and a newline to standard output.
void logRecordPrinter(const LogRecord& record);

} // namespace loomtide
