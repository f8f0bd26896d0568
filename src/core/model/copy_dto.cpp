/*
 * Converts the copy route's body to and from JSON and prints it.
 */
#include "core/model/copy_dto.h"

#include "core/util/text_form.h"

namespace loomtide {

CopyDto CopyDto::fromJson(const Json& json)
{
    const JsonReader r(json, "CopyDto");
    // Filled by position: both members are QString, so swapped arguments would still compile.
    return CopyDto{r.text("pairId"), r.text("copyId")};
}

Json CopyDto::toJson() const
{
    Json json = Json::object();
    json["pairId"] = loomtide::toJson(pairId);
    json["copyId"] = loomtide::toJson(copyId);
    return json;
}

QString toString(const CopyDto& d)
{
    return RecordText("CopyDto").field("pairId", d.pairId).field("copyId", d.copyId).str();
}

} // namespace loomtide
