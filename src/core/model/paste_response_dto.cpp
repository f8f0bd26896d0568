/*
 * Reads and writes the paste answer as a JSON object and prints it as a record. Reading copies the
 * files object entry by entry into the ordered map, and writing walks that map in its own order.
 */
#include "core/model/paste_response_dto.h"

#include "core/util/text_form.h"

namespace loomtide {

PasteResponseDto PasteResponseDto::fromJson(const Json& json)
{
    const JsonReader r(json, "PasteResponseDto");
    PasteResponseDto dto;
    dto.sessionId = r.text("sessionId");
    const Json* files = r.value("files");
    // A null pointer stands for both a missing and a null value, so this test has to come before
    // the dereference below, which relies on fail() not returning.
    if (!files) r.fail("files", QStringLiteral("missing or null"));
    if (!files->is_object()) r.fail("files", QStringLiteral("not a JSON object"));
    for (const auto& [id, token] : files->items())
        dto.files.insertOrAssign(jsonToQString(id), r.textOf(token, "files"));
    return dto;
}

Json PasteResponseDto::toJson() const
{
    Json json = Json::object();
    json["sessionId"] = loomtide::toJson(sessionId);
    // The builder gets the entry count up front; an empty map still writes a files object, which
    // fromJson() requires.
    JsonObjectBuilder map(static_cast<std::size_t>(files.size()));
    for (const auto& [id, token] : files)
        map.set(id.toStdString(), loomtide::toJson(token));
    json["files"] = map.take();
    return json;
}

QString toString(const PasteResponseDto& d)
{
    return RecordText("PasteResponseDto").field("sessionId", d.sessionId).field("files", d.files).str();
}

} // namespace loomtide
