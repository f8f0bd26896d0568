#pragma once

#include "core/model/clipboard_state.h"
#include "core/model/device.h"
#include "core/model/favorite_device.h"
#include "core/util/network_log_notifier.h"
#include "core/util/ui_services.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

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

// This device's requests towards peers: pairing, and pushing its clipboard.
class SendSessionsNotifier {
public:
    explicit SendSessionsNotifier(SendSessionsServices services) : m_services(std::move(services)) {}

    // Asks the device to pair (after the user confirmed, when confirm is set) and stores it as a
    // paired favourite once it approves. Every outcome is reported to the user; never fails.
    QCoro::Task<> pair(Device device, bool confirm = true);

    // Pushes the clipboard to a paired device; with copyId it answers that device's copy request.
    QCoro::Task<> sendClipboard(ClipboardState clipboard, FavoriteDevice favorite, Device target,
                                std::optional<QString> copyId);

private:
    QCoro::Task<> sendPairRequest(Device device, std::optional<ScreenRef> context);

    SendSessionsServices m_services;
};

} // namespace loomtide
