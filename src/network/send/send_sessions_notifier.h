#pragma once

#include "core/model/clipboard_state.h"
#include "core/model/device.h"
#include "core/model/favorite_device.h"
#include "core/model/send_session_state.h"
#include "core/model/server_state.h"
#include "core/store/settings_state.h"
#include "core/util/async.h"
#include "core/util/ordered_map.h"
#include "core/util/state_notifier.h"
#include "core/util/time_source.h"
#include "network/discovery/active_send_sessions.h"
#include "network/send/pair_requests.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <functional>
#include <map>
#include <memory>

namespace loomtide {

class ClipboardHistoryNotifier;
class TransferProgressNotifier;

// What a push needs beyond pairing: the history, the settings and the other two clients.
struct SendClipboardServices {
    TimeSource& time;
    ClipboardHistoryNotifier& history;
    TransferProgressNotifier& progress;
    std::function<SettingsState()> settings;
    std::function<QString()> historyDirectory;
    // cancel.
    std::shared_ptr<HttpClient> shortClient;
    // upload.
    std::shared_ptr<HttpClient> uploadClient;
    // Whether this device runs on a desktop platform.
    bool ownIsDesktop = true;
    // The own server: its receive session, the wait for a copy answer, and giving up a receive.
    std::function<std::optional<ServerState>()> serverState;
    std::function<void(const QString& copyId)> expectCopy;
    std::function<void()> cancelReceive;
    // Lets the user type a text for the clipboard (the empty clipboard's action).
    std::function<void(ScreenRef context)> editClipboardText;
};

using SendSessions = OrderedMap<QString, SendSessionState>;

// This device's requests towards peers: pairing, pushing its clipboard and asking for another's.
// Its state is every push in flight by session id; each change (a session added, a file's status,
// the start and end of the uploads, a session removed) is a new map and one changed signal.
// Byte progress of the uploads goes to TransferProgressNotifier under the same session id.
class SendSessionsNotifier final : public StateNotifier<SendSessions>, public ActiveSendSessions {
public:
    using Sessions = SendSessions;

    // Pairing only: a push is refused (logged) until the clipboard services are given.
    explicit SendSessionsNotifier(SendSessionsServices services)
        : m_services(std::move(services)), m_pairing(m_services)
    {}
    SendSessionsNotifier(SendSessionsServices services, SendClipboardServices clipboard)
        : m_services(std::move(services)), m_clipboard(std::move(clipboard)), m_pairing(m_services)
    {}

    // Asks the device to pair (after the user confirmed, when confirm is set) and stores it as a
    // paired favourite once it approves. Every outcome is reported to the user; never fails.
    QCoro::Task<> pair(Device device, bool confirm = true);

    // Pushes the clipboard to a paired device; with copyId it answers that device's copy request.
    QCoro::Task<> sendClipboard(ClipboardState clipboard, std::optional<FavoriteDevice> favorite, Device target,
                                std::optional<QString> copyId = std::nullopt);

    // Asks a paired device for its clipboard; the contents arrive later as its push.
    QCoro::Task<> requestCopy(std::optional<FavoriteDevice> favorite, Device target);

    // The user gives up a running push; the receiver is told without waiting.
    void cancelSession(const QString& sessionId);
    // The receiver gave up the push: its uploads stop.
    void markCanceledByReceiver(const QString& sessionId);
    // The cancel route: the first session the receiver knows by that id, when it comes from the
    // target's address and is sending. Gives whether one was canceled.
    bool cancelByReceiver(const QString& remoteSessionId, const QString& clientIp);
    void removeSession(const QString& sessionId);
    bool isActive(const QString& sessionId) const;
    std::set<QString> activeTargets() const override;

    // Uploads every file that carries a token, on a task pool, and reports the outcome
    // (send_uploads.cpp).
    QCoro::Task<> uploadFiles(QString sessionId, std::shared_ptr<HttpClient> client, Device target,
                              OrderedMap<QString, SendingFile> files, bool copyAnswer);

private:
    QCoro::Task<> runPush(ClipboardState clipboard, FavoriteDevice favorite, Device target,
                          std::optional<QString> copyId, std::optional<ScreenRef> context);
    // Reports a failed copy or paste request to the user.
    QCoro::Task<> reportRequestError(std::exception_ptr failure, const QString& name, const Device& device, bool paste,
                                     std::optional<ScreenRef> context);
    QCoro::Task<bool> uploadFile(qint64 chunkSize, std::shared_ptr<HttpClient> client, QString fileId,
                                 std::optional<QString> remoteSessionId, QString sessionId, Device target);
    void updateSession(const QString& sessionId, const std::function<void(SendSessionState&)>& change);
    void setFile(const QString& sessionId, const QString& fileId, FileStatus status,
                 std::optional<QString> errorMessage = std::nullopt);
    qint64 nowMillis() const;

    SendSessionsServices m_services;
    std::optional<SendClipboardServices> m_clipboard;
    PairRequests m_pairing;
    // Parts sent from memory rather than from their file, by session and part id.
    std::map<std::pair<QString, QString>, QByteArray> m_memoryBodies;
    // Last, so it ends first: pushes and uploads in flight stop at their next check.
    Lifetime m_lifetime;
};

} // namespace loomtide
