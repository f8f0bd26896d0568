/*
 * Builds a peer record from the peer's own description and the caller's address and port, and
 * prints it.
 */
#include "core/model/device.h"

#include "core/model/register_dto.h"
#include "core/util/text_form.h"

namespace loomtide {

Device Device::fromRegisterDto(const RegisterDto& dto, const QString& ip, int port)
{
    // The range is checked before the cast to int: a port of 0 or 70000 gives way to the caller's
    // port, while 65535 is kept.
    const bool dtoPortUsable = dto.port && *dto.port >= 1 && *dto.port <= 65535;
    return Device{ip,
                  dtoPortUsable ? static_cast<int>(*dto.port) : port,
                  dto.fingerprint,
                  dto.alias,
                  dto.deviceModel,
                  dto.deviceType.value_or(DeviceType::unknown)};
}

QString toString(const Device& d)
{
    return RecordText("Device")
        .field("ip", d.ip)
        .field("port", d.port)
        .field("fingerprint", d.fingerprint)
        .field("alias", d.alias)
        .field("deviceModel", d.deviceModel)
        .field("deviceType", d.deviceType)
        .str();
}

} // namespace loomtide
