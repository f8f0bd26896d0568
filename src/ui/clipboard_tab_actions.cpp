/*
 * Finds the favorite entry matching the device's fingerprint, if there is one, then passes it with
 * the device to the send sessions and awaits them.
 */
#include "ui/clipboard_tab_actions.h"

#include "core/clipboard/clipboard_state_notifier.h"
#include "network/pairing/favorites_notifier.h"
#include "network/send/send_sessions_notifier.h"

namespace loomtide {

QCoro::Task<> ClipboardTabActions::sendClipboardToDevice(Device device)
{
    std::optional<FavoriteDevice> favorite = m_favorites.byFingerprint(device.fingerprint);
    // Taken before the await, so the state passed on is the one held when the action began.
    ClipboardState clipboard = m_clipboard.state();
    co_await m_sendSessions.sendClipboard(std::move(clipboard), std::move(favorite), std::move(device));
}

QCoro::Task<> ClipboardTabActions::fetchClipboardFromDevice(Device device)
{
    std::optional<FavoriteDevice> favorite = m_favorites.byFingerprint(device.fingerprint);
    co_await m_sendSessions.requestCopy(std::move(favorite), std::move(device));
}

} // namespace loomtide
