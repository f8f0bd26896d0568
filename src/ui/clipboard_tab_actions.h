#pragma once

#include "core/model/device.h"

#include <QCoro/QCoroTask>

namespace loomtide {

class ClipboardStateNotifier;
class FavoritesNotifier;
class SendSessionsNotifier;

// The two actions of a device card in the clipboard tab. Every outcome is reported by the send
// sessions themselves.
class ClipboardTabActions {
public:
    ClipboardTabActions(SendSessionsNotifier& sendSessions, FavoritesNotifier& favorites,
                        ClipboardStateNotifier& clipboard)
        : m_sendSessions(sendSessions), m_favorites(favorites), m_clipboard(clipboard)
    {}

    // Pushes the clipboard as last read to the device (pairing first when it is not paired).
    QCoro::Task<> sendClipboardToDevice(Device device);
    // Asks the device for its clipboard (pairing first when it is not paired).
    QCoro::Task<> fetchClipboardFromDevice(Device device);

private:
    SendSessionsNotifier& m_sendSessions;
    FavoritesNotifier& m_favorites;
    ClipboardStateNotifier& m_clipboard;
};

} // namespace loomtide
