#pragma once

#include "core/model/device.h"
#include "core/util/async.h"
#include "core/util/network_log_notifier.h"
#include "core/util/time_source.h"
#include "core/util/ui_services.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace loomtide {

class FavoritesNotifier;
class HttpClient;
class NearbyDevicesNotifier;
class PeerFingerprintRegistry;

struct SendSessionsServices {
    UiServices& ui;
    NetworkLogNotifier& networkLog;
    FavoritesNotifier& favorites;
    NearbyDevicesNotifier& nearbyDevices;
    PeerFingerprintRegistry& fingerprints;
    // pair, copy and paste: a pairing waits for a person, so it has no receive time-out.
    std::shared_ptr<HttpClient> longClient;
    // This device as it describes itself to peers, read at the moment of use.
    std::function<Device()> ownDevice;
};

// This device asking another to pair: the confirmation, the request, and the favourite it stores
// once the other side approved. Every outcome is reported to the user.
class PairRequests {
public:
    explicit PairRequests(const SendSessionsServices& services) : m_services(services) {}

    // Asks the device to pair (after the user confirmed, when confirm is set); never fails.
    QCoro::Task<> pair(Device device, bool confirm = true);
    // The same with confirmation, after delay on time; dropped with this object.
    void pairLater(Device device, TimeSource& time, Millis delay);

private:
    QCoro::Task<> sendPairRequest(Device device, std::optional<ScreenRef> context);

    const SendSessionsServices& m_services;
    // Pairings after a 401; cancelled with this object, pruned as they are spent.
    std::vector<TimerHandle> m_timers;
    // Last, so it ends first: pairings in flight stop at their next check.
    Lifetime m_lifetime;
};

} // namespace loomtide
