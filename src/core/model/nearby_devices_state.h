#pragma once

#include "core/model/device.h"
#include "core/util/ordered_map.h"

#include <set>

namespace loomtide {

// The registry of nearby devices.
struct NearbyDevicesState {
    // Seed addresses whose /24 sweep is running.
    std::set<QString> runningIps;
    // One device per IPv4 address, in the order they were found.
    OrderedMap<QString, Device> devices;
    // A smart scan runs.
    bool scanningNow = false;
    bool discoverable = false;

    bool operator==(const NearbyDevicesState&) const = default;
};

QString toString(const NearbyDevicesState& state);

} // namespace loomtide
