/*
 * Saves a known device as JSON, restores it, and reduces it to a plain Device at a given address.
 * Reading and writing use the same keys and must change together. The device type is stored here
 * as its name, not its number, so these entries do not depend on the enumeration's order.
 */
#include "core/model/favorite_device.h"

#include "core/util/text_form.h"

namespace loomtide {

Device FavoriteDevice::toDevice(const QString& atIp) const
{
    // Filled by position in Device's field order. The stored ip is ignored in favour of atIp,
    // while the stored port is kept.
    return Device{atIp, port, fingerprint, alias, deviceModel, deviceType};
}

FavoriteDevice FavoriteDevice::fromJson(const Json& json)
{
    const JsonReader r(json, "FavoriteDevice");
    FavoriteDevice d;
    d.id = r.text("id");
    d.fingerprint = r.text("fingerprint");
    d.ip = r.text("ip");
    d.port = r.int32("port");
    d.alias = r.text("alias");
    // A name that deviceTypeFromName does not know becomes unknown, and the next save writes
    // "unknown" in its place.
    d.deviceType = deviceTypeFromName(r.text("deviceType"));
    d.deviceModel = r.optionalText("deviceModel");
    d.pairId = r.optionalText("pairId");
    // The second arguments here and below repeat the members' initial values; keep them alike.
    d.allowCopy = r.boolean("allowCopy", true);
    d.allowPaste = r.boolean("allowPaste", true);
    d.hideDevice = r.boolean("hideDevice", false);
    d.editedAlias = r.optionalText("editedAlias");
    return d;
}

Json FavoriteDevice::toJson() const
{
    Json json = Json::object();
    json["id"] = loomtide::toJson(id);
    json["fingerprint"] = loomtide::toJson(fingerprint);
    json["ip"] = loomtide::toJson(ip);
    json["port"] = port;
    json["alias"] = loomtide::toJson(alias);
    json["deviceType"] = loomtide::toJson(deviceTypeName(deviceType));
    json["deviceModel"] = optionalToJson(deviceModel);
    json["pairId"] = optionalToJson(pairId);
    json["allowCopy"] = allowCopy;
    json["allowPaste"] = allowPaste;
    json["hideDevice"] = hideDevice;
    json["editedAlias"] = optionalToJson(editedAlias);
    return json;
}

QString toString(const FavoriteDevice& d)
{
    return RecordText("FavoriteDevice")
        .field("id", d.id)
        .field("fingerprint", d.fingerprint)
        .field("ip", d.ip)
        .field("port", d.port)
        .field("alias", d.alias)
        .field("editedAlias", d.editedAlias)
        .field("deviceType", d.deviceType)
        .field("deviceModel", d.deviceModel)
        .field("pairId", d.pairId)
        .field("allowCopy", d.allowCopy)
        .field("allowPaste", d.allowPaste)
        .field("hideDevice", d.hideDevice)
        .str();
}

} // namespace loomtide
