/*
 * Maps a log entry to and from JSON and to printable text; both fields are required when reading.
 */
#include "core/model/log_entry.h"

#include "core/util/text_form.h"

namespace loomtide {

LogEntry LogEntry::fromJson(const Json& json)
{
    const JsonReader r(json, "LogEntry");
    return LogEntry{r.dateTime("timestamp"), r.text("log")};
}

Json LogEntry::toJson() const
{
    Json json = Json::object();
    json["timestamp"] = dateTimeToJson(timestamp);
    // Qualified because the member toJson hides the free function here.
    json["log"] = loomtide::toJson(log);
    return json;
}

QString toString(const LogEntry& e)
{
    return RecordText("LogEntry").field("timestamp", e.timestamp).field("log", e.log).str();
}

} // namespace loomtide
