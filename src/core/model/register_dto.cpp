/*
 * Converts a device's self-description to and from JSON and prints it as a record. Alias,
 * fingerprint and version are read as required texts, while model, type and port may stay unset.
 */
#include "core/model/register_dto.h"

#include "core/util/text_form.h"

namespace loomtide {

RegisterDto RegisterDto::fromJson(const Json& json)
{
    const JsonReader r(json, "RegisterDto");
    RegisterDto dto;
    dto.alias = r.text("alias");
    dto.deviceModel = r.optionalText("deviceModel");
    // The name is looked up only when one was sent; without it deviceType stays empty instead of
    // taking some default.
    if (auto type = r.optionalText("deviceType")) dto.deviceType = deviceTypeFromName(*type);
    dto.fingerprint = r.text("fingerprint");
    dto.port = r.optionalInteger("port");
    dto.version = r.text("version");
    return dto;
}

Json RegisterDto::toJson() const
{
    Json json = Json::object();
    json["alias"] = loomtide::toJson(alias);
    // A default Json is the JSON null, so an unset optional keeps its key: a device without a port
    // writes "port": null.
    json["deviceModel"] = deviceModel ? loomtide::toJson(*deviceModel) : Json();
    json["deviceType"] = deviceType ? loomtide::toJson(deviceTypeName(*deviceType)) : Json();
    json["fingerprint"] = loomtide::toJson(fingerprint);
    json["port"] = port ? Json(*port) : Json();
    json["version"] = loomtide::toJson(version);
    return json;
}

QString toString(const RegisterDto& d)
{
    return RecordText("RegisterDto")
        .field("alias", d.alias)
        .field("deviceModel", d.deviceModel)
        .field("deviceType", d.deviceType)
        .field("fingerprint", d.fingerprint)
        .field("port", d.port)
        .field("version", d.version)
        .str();
}

} // namespace loomtide
