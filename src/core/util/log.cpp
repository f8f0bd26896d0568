/*
 * Passes log records from named loggers to registered listeners and turns them into console text.
 * A Logger drops messages below the shared level, stamps the rest with the current time and
 * publishes them; each listener is then called in turn, on the caller's thread. The level, the
 * listeners and the id counter live in one process-wide state. The console printer has the
 * listener's signature and receives records once it is registered.
 */
#include "core/util/log.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

namespace loomtide {

namespace {

struct RootState {
    LogLevel level = LogLevel::Info;
    int nextId = 1;
    std::map<int, LogListener> listeners;
};

RootState& root()
{
    // Built on the first call, so a logger used while other globals are still being initialised
    // finds it ready.
    static RootState state;
    return state;
}

} // namespace

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::All:
        return QStringLiteral("ALL");
    case LogLevel::Fine:
        return QStringLiteral("FINE");
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warning:
        return QStringLiteral("WARNING");
    }
    // Reached only by a value cast from a number that matches no enumerator.
    return QStringLiteral("INFO");
}

void LogRoot::setLevel(LogLevel level)
{
    root().level = level;
}
LogLevel LogRoot::level()
{
    return root().level;
}

int LogRoot::addListener(LogListener listener)
{
    // Ids only rise and are not reused after removal, so the map's key order is also the order of
    // registration.
    const int id = root().nextId++;
    root().listeners.emplace(id, std::move(listener));
    return id;
}

void LogRoot::removeListener(int id)
{
    root().listeners.erase(id);
}

void LogRoot::publish(const LogRecord& record)
{
    // Copy so that a listener may add or remove listeners while being called.
    const auto listeners = root().listeners;
    // A listener removed during this loop still gets the current record; one added gets the next.
    for (const auto& [id, listener] : listeners)
        listener(record);
}

void Logger::log(LogLevel level, const QString& message, std::optional<QString> error,
                 std::optional<QString> stackTrace) const
{
    // With the default Info (800), Fine (500) stops here before a record is built.
    if (!LogRoot::isLoggable(level)) return;
    LogRecord record;
    record.level = level;
    record.message = message;
    record.loggerName = m_name;
    record.time = std::chrono::system_clock::now();
    record.error = std::move(error);
    record.stackTrace = std::move(stackTrace);
    LogRoot::publish(record);
}

QString formatLogTime(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    long fraction = static_cast<long>(micros % 1000000);
    // Division truncates toward zero, so times before 1970 leave a negative remainder: -1
    // microsecond gives second 0 and fraction -1, corrected to second -1 and fraction 999999.
    if (fraction < 0) {
        fraction += 1000000;
        --seconds;
    }
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, fraction / 1000);
    QString text = QString::fromLatin1(buffer);
    // A fraction of 345678 prints as .345 and gains 678; 345000 stays .345.
    if (fraction % 1000 != 0) text += QStringLiteral("%1").arg(fraction % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

QString escapeControlCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n') {
            out += QStringLiteral("\\n");
        } else if (u == u'\r') {
            out += QStringLiteral("\\r");
        } else if (u == u'\t') {
            out += QStringLiteral("\\t");
        } else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0)) {
            // Two hex digits are enough here, as the highest value is 0x9f; escape (0x1b) becomes
            // \x1b.
            out += QStringLiteral("\\x%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0'));
        } else if (u == 0x2028 || u == 0x2029 || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)) {
            // Line separators, and the bidi controls that would reorder the rest of the line.
            out += QStringLiteral("\\u%1").arg(static_cast<int>(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

QString formatLogRecord(const LogRecord& record)
{
    // Nine is the width of [WARNING], so shorter levels are padded on the left and the columns
    // line up.
    const QString levelField =
        QStringLiteral("[%1]").arg(logLevelName(record.level)).rightJustified(9, QLatin1Char(' '));
    QString text = formatLogTime(record.time) + QLatin1Char(' ') + levelField + QStringLiteral(" [") +
                   record.loggerName + QStringLiteral("] ") + escapeControlCharacters(record.message);
    if (record.error) text += QLatin1Char('\n') + escapeControlCharacters(*record.error);
    // Added unescaped, so a trace keeps its own line breaks.
    if (record.stackTrace) text += QLatin1Char('\n') + *record.stackTrace;
    return text;
}

void logRecordPrinter(const LogRecord& record)
{
    static std::mutex outputMutex;
    const QByteArray bytes = formatLogRecord(record).toUtf8() + '\n';
    // Formatting is done before locking; the lock keeps records printed from several threads from
    // mixing.
    std::lock_guard lock(outputMutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace loomtide
