#include "network/discovery/nearby_devices_notifier.h"

namespace loomtide {

namespace {
NearbyDevicesState initialState()
{
    NearbyDevicesState state;
    state.discoverable = true;
    return state;
}
} // namespace

NearbyDevicesNotifier::NearbyDevicesNotifier(QObject* parent)
    : StateNotifier<NearbyDevicesState>(initialState(), parent)
{}

void NearbyDevicesNotifier::upsertDevice(const Device& device)
{
    NearbyDevicesState next = state();
    next.devices.insertOrAssign(device.ip, device);
    setState(std::move(next));
}

QCoro::Task<> NearbyDevicesNotifier::addAnnouncedPeer(QString /*ip*/, int /*port*/,
                                                      std::optional<QString> /*fingerprint*/)
{
    co_return;
}

QCoro::Task<bool> NearbyDevicesNotifier::refreshDevice(Device /*device*/)
{
    // Without probing, a device counts as still there: the caller then reports the request's own error.
    co_return true;
}

} // namespace loomtide
