#pragma once

#include "core/model/device.h"
#include "core/model/nearby_devices_state.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace loomtide {

class FavoritesNotifier;
class StateNotifierBase;

// What the pairing screens use of the program: the favourites, the nearby devices and the scan,
// the look-up of an address, the pairing request and the answer to a peer's request.
struct PairingServices {
    FavoritesNotifier* favorites = nullptr;
    std::function<NearbyDevicesState()> nearbyDevices;
    // Tells when the nearby devices change.
    StateNotifierBase* nearbyDevicesSource = nullptr;
    std::function<QCoro::Task<>(bool force)> smartScan;
    // The peer's description at host:port (announcing this device), or none on any failure.
    std::function<QCoro::Task<std::optional<Device>>(QString host, int port)> requestInfo;
    // Asks the device to pair, after the user's confirmation when confirm is set; reports every outcome.
    std::function<QCoro::Task<>(Device device, bool confirm)> pair;
    // This device's answer to the pending request of a peer.
    std::function<void(bool approve)> answerPairing;
    // The port setting at this moment.
    std::function<int()> port;
};

} // namespace loomtide
