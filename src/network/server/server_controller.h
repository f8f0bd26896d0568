#pragma once

#include "core/model/clipboard_entry.h"
#include "core/model/clipboard_state.h"
#include "core/model/device.h"
#include "core/model/favorite_device.h"
#include "core/model/local_device_info.h"
#include "core/model/protocol.h"
#include "core/model/register_dto.h"
#include "core/model/server_state.h"
#include "core/store/settings_state.h"
#include "core/util/async.h"
#include "core/util/network_log_notifier.h"
#include "core/util/time_source.h"
#include "core/util/ui_services.h"
#include "network/discovery/probe_limiter.h"
#include "network/http/http_router.h"
#include "network/server/json_response.h"
#include "network/server/rate_limiter.h"
#include "network/server/receive_session_watchdog.h"
#include "network/transfer/transfer_errors.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace loomtide {

class NearbyDevicesNotifier;
class FavoritesNotifier;
class TransferProgressNotifier;
class ClaimedIdentity;
class ClipboardHistoryNotifier;
class ClipboardEntryCopier;
class PeerFingerprintRegistry;
class HttpClient;

// What recording one file's end gave: an error, and the session when that file was its last one.
struct FileOutcome {
    std::optional<ServerError> error;
    std::optional<ReceiveSessionState> finishedSession;
};

// The outcome of the admission checks of an upload: an error, or the admitted file and where it goes.
struct UploadAdmission {
    std::optional<ServerError> error;
    // Set with the error when the checks passed but no place could be made for the file: it is
    // then marked failed, and this may be its session's end.
    std::optional<FileOutcome> failedFile;
    QString sessionId;
    ReceivingFile file;
    QString destination;
    // The session's destination directory, which answers to the peer name paths relative to.
    QString directory;
};

// Marks as canceled by the receiver the send session that the receiver knows as remoteSessionId,
// when it is sending to clientIp; true when it did.
using SendSessionCanceler = std::function<bool(const QString& remoteSessionId, const QString& clientIp)>;

// The server state as the notifier lends it to its controller.
class ServerStateAccess {
public:
    virtual ~ServerStateAccess() = default;
    // Fails when the server is stopped.
    virtual ServerState current() const = 0;
    virtual std::optional<ServerState> currentOrNone() const = 0;
    // Sets the state to fn(current state or none) and returns the new state.
    virtual std::optional<ServerState>
    update(const std::function<std::optional<ServerState>(std::optional<ServerState>)>& fn) = 0;
};

// What the handlers reach outside the server.
struct ServerServices {
    TimeSource& time;
    NetworkLogNotifier& networkLog;
    UiServices& ui;
    NearbyDevicesNotifier& nearbyDevices;
    FavoritesNotifier& favorites;
    TransferProgressNotifier& transferProgress;
    ClaimedIdentity& claimedIdentity;
    // Read at the moment an answer is built.
    std::function<LocalDeviceInfo()> localDeviceInfo;
    // The current settings and history folder, read when a request is handled.
    std::function<SettingsState()> settings;
    std::function<QString()> historyDirectory;
    // The local clipboard as last read.
    std::function<ClipboardState()> clipboard;
    ClipboardHistoryNotifier& history;
    ClipboardEntryCopier& entryCopier;
    PeerFingerprintRegistry& fingerprints;
    // Tells a sender that this device gave up its receive session.
    HttpClient& cancelClient;
    // Pushes this device's clipboard to a peer as the answer to its copy request.
    std::function<QCoro::Task<>(ClipboardState clipboard, FavoriteDevice favorite, Device target, QString copyId)>
        sendClipboard;
    // Bounds the requests back that a peer's request makes this device start (proving an unproven
    // hello or pairing request, checking a peer that announced itself), shared with discovery.
    std::shared_ptr<ProbeLimiter> probes = std::make_shared<ProbeLimiter>();
};

// The textual IPv4 address of the connecting client, the key of every rate limit.
inline QString clientIpOf(const HttpRequest& request)
{
    return request.clientIp();
}

// The route handlers and what they share: rate limits, the lock over the receive session and its
// watchdog. It outlives restarts of the server, so buckets, lock and watchdog carry over.
class ServerController {
public:
    static constexpr Millis kRateWindow{60'000};
    static constexpr int kInfoCapacity = 60;
    static constexpr int kPairCapacity = 10;
    // One budget shared by copy, paste and notify.
    static constexpr int kTransferCapacity = 20;

    ServerController(ServerStateAccess& access, ServerServices services);
    ~ServerController();
    ServerController(const ServerController&) = delete;
    ServerController& operator=(const ServerController&) = delete;

    // The nine routes, each bound to this run's alias, port and own fingerprint.
    void registerRoutes(HttpRouter& router, const QString& alias, const QString& fingerprint, int port);

    // Runs op(receive session or none) after every operation queued before it; the caller gets op's
    // result or failure, and a failure never blocks the operations after it.
    template <typename Fn>
    auto serialized(Fn op) -> decltype(op(std::optional<ReceiveSessionState>{}))
    {
        auto guard = co_await m_lock.lock();
        const std::optional<ServerState> state = m_access.currentOrNone();
        std::optional<ReceiveSessionState> session = state ? state->session : std::nullopt;
        auto result = co_await op(std::move(session));
        co_return result;
    }

    // Ends the receive session (only the one with that id, when given) and the wait for a copy
    // answer. With keepOtherCopyWait the wait ends only when the session was that answer: a plain
    // push that completes must not refuse the answer still to come.
    QCoro::Task<> finishReceiveSession(std::optional<QString> sessionId = std::nullopt, bool keepOtherCopyWait = false);
    void touchReceiveSession(const QString& sessionId) { m_watchdog.touch(sessionId); }
    void stopWatchdog(const QString& sessionId) { m_watchdog.stop(sessionId); }
    bool isDiscoverable() const;

    // The user's answer to a pending pairing request; ignored when none is pending or it was answered.
    void answerPairing(bool answer);

    // Under the lock: false when a receive session exists or the server is stopped, else sets it.
    QCoro::Task<bool> setPendingSession(ReceiveSessionState session);
    // Called after each uploaded file's outcome; with the session once its last file is done.
    // Throws when the history entry cannot be stored; the session is ended then, the files stay.
    QCoro::Task<> completeReceive(std::optional<ReceiveSessionState> finished);
    // The copy id that a peer's answering paste will carry; ignored while the server is stopped.
    void setExpectedCopyId(const QString& copyId);
    // The receiver gives up its running session and tells the sender.
    QCoro::Task<> cancelReceiveSession();

    // How long the approver waits for the user's answer after the request page closed.
    static constexpr Millis kPairingAnswerWait{300'000};
    // How much of a received text file becomes the history entry's text.
    static constexpr qint64 kTextReadBack = 512;

    // Upload admission, completion and failure, each under the lock.
    QCoro::Task<UploadAdmission> admitUpload(QString fileId, QString clientIp, QString sessionId, QString token);
    QCoro::Task<FileOutcome> completeFile(QString destination, QString fileId, QString sessionId,
                                          QString temporaryPath);
    QCoro::Task<FileOutcome> failFile(QString message, QString fileId, QString sessionId);
    // The receive-session part of a peer's cancel, under the lock; none when there is no receive session.
    QCoro::Task<std::optional<HttpResponse>> cancelIncoming(QString clientIp, std::optional<QString> sessionId);
    // How a peer's cancel reaches this device's own send sessions.
    void setSendSessionCanceler(SendSessionCanceler canceler) { m_sendSessionCanceler = std::move(canceler); }
    // Temporary upload files left in the history folder by an earlier run; no session owns them.
    void deleteLeftoverUploads();

    RateLimiter& infoLimiter() { return m_infoLimiter; }
    RateLimiter& pairLimiter() { return m_pairLimiter; }
    RateLimiter& transferLimiter() { return m_transferLimiter; }
    const ReceiveSessionWatchdog& watchdog() const { return m_watchdog; }

private:
    struct RouteContext {
        QString alias;
        QString fingerprint;
        int port = 0;
    };

    QCoro::Task<HttpResponse> handleInfo(HttpRequest& request, RouteContext ctx);
    QCoro::Task<HttpResponse> handleHello(HttpRequest& request, RouteContext ctx);
    QCoro::Task<HttpResponse> handleNotify(HttpRequest& request, RouteContext ctx);
    QCoro::Task<HttpResponse> handleShow(HttpRequest& request, RouteContext ctx);
    QCoro::Task<HttpResponse> handlePair(HttpRequest& request, RouteContext ctx);
    QCoro::Task<HttpResponse> handleCopy(HttpRequest& request, RouteContext ctx);
    QCoro::Task<HttpResponse> handlePaste(HttpRequest& request, RouteContext ctx);
    QCoro::Task<HttpResponse> handleUpload(HttpRequest& request, RouteContext ctx);
    QCoro::Task<HttpResponse> handleCancel(HttpRequest& request, RouteContext ctx);

    // Stores the session and, when none of its files is outstanding any more, ends it.
    FileOutcome recordFileEnd(ReceiveSessionState session);
    // True while a receive session with this id is sending.
    bool isReceiving(const QString& sessionId) const;
    // The end of an upload whose file was marked failed: logged, the session ended when that was its
    // last file, and the peer answered with paths relative to directory.
    QCoro::Task<HttpResponse> answerFailedUpload(FileOutcome outcome, ErrorCodeMessage failure, QString fileName,
                                                 QString sessionId, QString directory, LifetimeRef alive);

    // The pending pairing is cleared only when it is still this request's own.
    void clearPendingPairing(const OneShot<bool>& channel);
    QCoro::Task<> showWindowForPairing();
    // The first favourite whose id is the request's pairId, when it is paired.
    std::optional<FavoriteDevice> pairedFavorite(const QString& pairId) const;
    QCoro::Task<> applyReceived(ReceiveSessionState session, ClipboardEntry entry);
    // Puts an inline paste, already in the history, on the clipboard.
    QCoro::Task<> applyPasted(ClipboardEntry entry, FavoriteDevice favorite, std::optional<QString> copyId,
                              std::optional<ScreenRef> context);
    // Clears the pending copy id when it is still this one.
    void clearExpectedCopyId(const QString& copyId);

    RegisterDto ownRegisterDto(const RouteContext& ctx) const;
    // Registers a peer that said hello once its fingerprint is proven by a request back.
    QCoro::Task<> registerAfterProof(Device device, ProbeLimiter::Slot slot);
    QCoro::Task<> registerPeer(Device device);
    void logUnproven(const QString& alias, const QString& ip, int port);
    // Runs work as its own task once the current answer is on its way.
    void afterAnswer(std::function<QCoro::Task<>()> work, const QString& what);

    ServerStateAccess& m_access;
    ServerServices m_services;
    AsyncMutex m_lock;
    RateLimiter m_infoLimiter;
    RateLimiter m_pairLimiter;
    RateLimiter m_transferLimiter;
    ReceiveSessionWatchdog m_watchdog;
    SendSessionCanceler m_sendSessionCanceler;
    // Receive sessions this device canceled whose sender is still being told. Their failed uploads
    // answer only afterwards: a sender that saw its upload fail first would report an error
    // instead of the cancel.
    std::map<QString, std::vector<OneShot<bool>>> m_cancelNotices;
    // Last, so it ends first: work still in flight does nothing once the controller is gone.
    Lifetime m_lifetime;
};

} // namespace loomtide
