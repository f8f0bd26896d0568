/*
 * Reads and writes the notify body as JSON. Reading needs pairId and a code that fits 32 bits,
 * while text may be absent.
 */
#include "core/model/notify_dto.h"

#include "core/util/text_form.h"

namespace loomtide {

NotifyDto NotifyDto::fromJson(const Json& json)
{
    const JsonReader r(json, "NotifyDto");
    NotifyDto dto;
    dto.pairId = r.text("pairId");
    dto.code = r.int32("code");
    dto.text = r.optionalText("text");
    return dto;
}

Json NotifyDto::toJson() const
{
    Json json = Json::object();
    json["pairId"] = loomtide::toJson(pairId);
    json["code"] = code;
    // None is written as null, not left out; fromJson reads both as none.
    json["text"] = text ? loomtide::toJson(*text) : Json();
    return json;
}

QString toString(const NotifyDto& d)
{
    return RecordText("NotifyDto").field("pairId", d.pairId).field("code", d.code).field("text", d.text).str();
}

} // namespace loomtide
