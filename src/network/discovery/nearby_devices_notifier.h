#pragma once

#include "core/model/device.h"
#include "core/model/nearby_devices_state.h"
#include "core/util/state_notifier.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace loomtide {

// The registry of nearby devices. Discovery stays active for the whole run.
class NearbyDevicesNotifier : public StateNotifier<NearbyDevicesState> {
public:
    explicit NearbyDevicesNotifier(QObject* parent = nullptr);

    bool isDiscoverable() const { return state().discoverable; }

    // Adds the device at its address, or replaces the one there.
    virtual void upsertDevice(const Device& device);

    // A peer that announced itself in an info request.
    virtual QCoro::Task<> addAnnouncedPeer(QString ip, int port, std::optional<QString> fingerprint);

    // Checks a device that did not answer; false when it is gone and was removed.
    virtual QCoro::Task<bool> refreshDevice(Device device);
};

} // namespace loomtide
