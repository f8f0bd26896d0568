/*
 * Reads and writes the pair body as JSON, leaving the nested info object to RegisterDto's own
 * conversions.
 */
#include "core/model/pair_dto.h"

#include "core/util/text_form.h"

namespace loomtide {

PairDto PairDto::fromJson(const Json& json)
{
    const JsonReader r(json, "PairDto");
    const Json* info = r.value("info");
    // fail throws, so the dereference below never meets null. The error names this record and
    // field, before RegisterDto is involved.
    if (!info) r.fail("info", QStringLiteral("missing or null"));
    PairDto dto;
    dto.info = RegisterDto::fromJson(*info);
    dto.pairId = r.text("pairId");
    return dto;
}

Json PairDto::toJson() const
{
    Json json = Json::object();
    json["info"] = info.toJson();
    json["pairId"] = loomtide::toJson(pairId);
    return json;
}

QString toString(const PairDto& d)
{
    return RecordText("PairDto").field("info", d.info).field("pairId", d.pairId).str();
}

} // namespace loomtide
