/*
 * Prints the nearby-device state through a chain of RecordText calls; a new field appears only
 * once it is added here.
 */
#include "core/model/nearby_devices_state.h"

#include "core/util/text_form.h"

namespace loomtide {

QString toString(const NearbyDevicesState& s)
{
    return RecordText("NearbyDevicesState")
        .field("runningIps", s.runningIps)
        .field("devices", s.devices)
        .field("scanningNow", s.scanningNow)
        .field("discoverable", s.discoverable)
        .str();
}

} // namespace loomtide
