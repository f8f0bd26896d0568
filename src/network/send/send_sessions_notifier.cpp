/*
 * Pushes the clipboard to paired devices, asks them for theirs, and tracks each push as a session
 * in the notifier's state. sendClipboard and requestCopy lead unpaired devices to pairing; a push
 * goes on to runPush, which prepares the parts, posts the paste request, uploads the parts the
 * peer gave tokens for and settles the history. m_memoryBodies holds the bytes of the file parts
 * until removeSession. The notifier may end during a wait, hence the lifetime references checked
 * afterwards.
 */
#include "network/send/send_sessions_notifier.h"

#include "core/clipboard/clipboard_history_notifier.h"
#include "core/model/clipboard_entry.h"
#include "core/model/copy_dto.h"
#include "core/model/json_codec.h"
#include "core/model/paste_request_dto.h"
#include "core/model/paste_response_dto.h"
#include "core/security/peer_fingerprint_registry.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/peer_name.h"
#include "core/util/uuid.h"
#include "i18n/locale_settings.h"
#include "i18n/text_catalog.h"
#include "network/client/peer_http_clients.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/http/http_client.h"
#include "network/pairing/favorites_notifier.h"
#include "network/send/peer_requests.h"
#include "network/send/push_builder.h"
#include "network/transfer/transfer_progress_notifier.h"
#include "network/transfer/upload_paths.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstring>
#include <vector>

namespace loomtide {

namespace {

const Logger& sendLog()
{
    static const Logger logger(QStringLiteral("Network"));
    return logger;
}

// Ends a push that was already reported.
struct PushStopped {};

// Written through one small buffer: in some virtual machines the kernel's first read of each page
// of a large buffer costs far more than a copy (3 s against 0.3 s for a GiB, measured).
bool writeFile(const QString& path, const QByteArray& bytes)
{
    constexpr qsizetype kPiece = 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // A body of 2.5 MiB goes out as two pieces of 1 MiB and one of 0.5 MiB. An empty body skips
    // the loop and still creates an empty file.
    std::vector<char> piece(static_cast<std::size_t>(std::min(bytes.size(), kPiece)));
    bool ok = true;
    for (qsizetype at = 0; ok && at < bytes.size(); at += kPiece) {
        const qsizetype count = std::min(kPiece, bytes.size() - at);
        std::memcpy(piece.data(), bytes.constData() + at, static_cast<std::size_t>(count));
        // A short write counts as a failure and stops the loop.
        ok = file.write(piece.data(), count) == count;
    }
    // The last piece may still sit in Qt's buffer; close() would drop the error of writing it.
    ok = ok && file.flush();
    file.close();
    return ok;
}

// Waits for the durable write of a sent entry. A failed one never made the entry the state, so
// only its files are left to delete.
QCoro::Task<> settleHistory(QCoro::Task<> write, QStringList files)
{
    try {
        co_await std::move(write);
    } catch (const std::exception& e) {
        sendLog().warning(QStringLiteral("Could not store the sent entry in the history"), errorText(e));
        for (const QString& path : files)
            deleteIfExists(path);
    }
}

} // namespace

QCoro::Task<> SendSessionsNotifier::pair(Device device, bool confirm)
{
    co_await m_pairing.pair(std::move(device), confirm);
}

// Uses the clipboard services' clock when there is one, so session times follow the same source as
// the timestamps in runPush.
qint64 SendSessionsNotifier::nowMillis() const
{
    const TimeSource& time = m_clipboard ? m_clipboard->time : systemTime();
    return time.wallNow().toMSecsSinceEpoch();
}

// Edits a copy and installs a new map through setState, so the whole change reaches the state in
// one step. Pointers and references into the old map must not be used after this call. A session
// that is already gone is ignored, which lets late updates of a cancelled push do no harm.
void SendSessionsNotifier::updateSession(const QString& sessionId, const std::function<void(SendSessionState&)>& change)
{
    const SendSessionState* current = state().find(sessionId);
    if (!current) return;
    SendSessionState next = *current;
    change(next);
    Sessions map = state();
    map.insertOrAssign(sessionId, std::move(next));
    setState(std::move(map));
}

void SendSessionsNotifier::setFile(const QString& sessionId, const QString& fileId, FileStatus status,
                                   std::optional<QString> errorMessage)
{
    // An unknown file id changes nothing in the session. A status passed without a message clears
    // the earlier message.
    updateSession(sessionId, [&](SendSessionState& s) {
        if (SendingFile* f = s.files.find(fileId)) {
            f->status = status;
            f->errorMessage = errorMessage;
        }
    });
}

// Does nothing on a second call. cancelSession can therefore remove a session while its runPush is
// still unwinding and will ask for the removal again at its end.
void SendSessionsNotifier::removeSession(const QString& sessionId)
{
    if (!state().contains(sessionId)) return;
    if (m_clipboard) m_clipboard->progress.removeSession(sessionId);
    // The keys sort by session id first, so the bodies of one session form a single run that
    // starts at this bound; erase returns the next entry.
    for (auto it = m_memoryBodies.lower_bound({sessionId, QString()});
         it != m_memoryBodies.end() && it->first.first == sessionId;)
        it = m_memoryBodies.erase(it);
    Sessions map = state();
    map.erase(sessionId);
    setState(std::move(map));
}

// Waiting sessions count as well, so a device is a target from the moment runPush registers the
// session, before the image is converted.
std::set<QString> SendSessionsNotifier::activeTargets() const
{
    std::set<QString> targets;
    for (const auto& [id, session] : state())
        if (session.status == SessionStatus::waiting || session.status == SessionStatus::sending)
            targets.insert(session.target.fingerprint);
    return targets;
}

// Narrower than activeTargets: a waiting session is not active, nor is one whose token was
// cancelled while its status still says sending.
bool SendSessionsNotifier::isActive(const QString& sessionId) const
{
    const SendSessionState* s = state().find(sessionId);
    return s && s->status == SessionStatus::sending && s->cancelToken && !s->cancelToken->isCancelled();
}

// The session stays in the map with its end time, so the state can show how it ended; runPush
// removes it once the cancelled work has returned.
void SendSessionsNotifier::markCanceledByReceiver(const QString& sessionId)
{
    const SendSessionState* s = state().find(sessionId);
    if (!s) return;
    if (s->cancelToken) s->cancelToken->cancel();
    const qint64 now = nowMillis();
    updateSession(sessionId, [now](SendSessionState& state) {
        state.status = SessionStatus::canceledByReceiver;
        state.endTime = now;
    });
}

// A session gets its remote id from the paste answer and matches nothing before that. The address
// has to match too: the right id from another address gives false and changes nothing.
bool SendSessionsNotifier::cancelByReceiver(const QString& remoteSessionId, const QString& clientIp)
{
    for (const auto& [id, session] : state()) {
        if (session.remoteSessionId != remoteSessionId) continue;
        if (session.target.ip != clientIp || session.status != SessionStatus::sending) return false;
        // Copied because id refers into the map that updateSession is about to replace.
        const QString sessionId = id;
        markCanceledByReceiver(sessionId);
        return true;
    }
    return false;
}

// Ends a push from this side: cancels the local work, tells the peer in the background and removes
// the session without waiting for a reply.
void SendSessionsNotifier::cancelSession(const QString& sessionId)
{
    const SendSessionState* found = state().find(sessionId);
    if (!found) return;
    // A copy, since removeSession below replaces the map that found points into.
    const SendSessionState session = *found;
    if (session.cancelToken) session.cancelToken->cancel();
    const Device target = session.target;
    expectPeerFingerprint(m_services.fingerprints, target);
    m_services.networkLog.add(QStringLiteral("[TCP] Sending /CANCEL to ") + target.alias + QStringLiteral(", ") +
                              target.ip);
    QueryItems query;
    // Until the paste answer has been read there is no remote id, and the request goes out without
    // one.
    if (session.remoteSessionId) query.push_back({QStringLiteral("sessionId"), *session.remoteSessionId});
    HttpClientRequest request;
    request.method = "POST";
    request.url = QUrl(peerUrl(ApiRoute::cancel, target, query));
    request.expectedFingerprint = target.fingerprint;
    std::shared_ptr<HttpClient> client = m_clipboard ? m_clipboard->shortClient : m_services.longClient;
    // The lambda captures nothing on purpose: parameters live in the coroutine frame, while
    // captures would end with the temporary lambda, long before the reply. The shared pointer
    // keeps the client alive until then; the log is held by reference and must outlive the
    // request.
    startDetached(
        [](std::shared_ptr<HttpClient> c, HttpClientRequest r, NetworkLogNotifier& log,
           QString alias) -> QCoro::Task<> {
            try {
                HttpAnswer answer = co_await c->send(std::move(r));
                (void)answer;
            } catch (const std::exception& e) {
                log.add(QStringLiteral("[TCP] Error /CANCEL ") + alias + QStringLiteral(": ") +
                        describeRequestError(e));
            }
        }(client, std::move(request), m_services.networkLog, target.alias),
        QStringLiteral("sendCancelRequest"));
    removeSession(sessionId);
}

// Shows the user why a copy or paste request failed; paste only selects the permission message for
// a 403. Callers log the failure themselves, so one that is not an HttpRequestError ends here
// without a message. m_clipboard must be set, because the 401 branch uses its clock.
QCoro::Task<> SendSessionsNotifier::reportRequestError(std::exception_ptr failure, const QString& name,
                                                       const Device& device, bool paste,
                                                       std::optional<ScreenRef> context)
{
    const LifetimeRef alive = m_lifetime.ref();
    UiServices& ui = m_services.ui;
    TextCatalogErrors* errors = catalog().errors();
    std::optional<HttpRequestError> httpError;
    try {
        std::rethrow_exception(failure);
    } catch (const HttpRequestError& e) {
        // Copied out so that the branches below can await, which a catch block does not allow.
        httpError = e;
    } catch (...) {
    }
    if (!httpError) co_return;
    const std::optional<HttpAnswer>& answer = httpError->answer();
    const int status = answer ? answer->status : -1;
    if (status == 401) {
        if (isShown(context)) ui.showErrorSnackBar(errors->notPaired(name));
        // Scheduled even when no message was shown; dropped with the notifier.
        m_pairing.pairLater(device, m_clipboard->time, Millis(2000));
    } else if (status == 403) {
        if (isShown(context))
            ui.showErrorSnackBar(paste ? errors->noPastePermission(name) : errors->noCopyPermission(name));
    } else if (status == 409) {
        if (isShown(context)) ui.showErrorSnackBar(errors->busyTransfer(name));
    } else if (!answer && httpError->kind() == HttpErrorKind::connectionError) {
        co_await reportConnectionError(m_services.nearbyDevices, ui, device, name,
                                       describeRequestErrorForDisplay(*httpError), context, alive);
    } else {
        if (isShown(context)) ui.showErrorSnackBar(describeRequestErrorForDisplay(*httpError));
    }
}

// Pushes the clipboard, or starts pairing when the device is no favourite or has no token; the
// push does not follow by itself after pairing. A copyId ties the push to a copy request and skips
// the check for one already running.
QCoro::Task<> SendSessionsNotifier::sendClipboard(ClipboardState clipboard, std::optional<FavoriteDevice> favorite,
                                                  Device target, std::optional<QString> copyId)
{
    if (!favorite || !favorite->pairId) {
        co_await pair(std::move(target), true);
        co_return;
    }
    if (!m_clipboard) {
        sendLog().warning(QStringLiteral("Pushing the clipboard needs the transfer services"));
        co_return;
    }
    const LifetimeRef alive = m_lifetime.ref();
    const std::optional<ScreenRef> context = m_services.ui.navigatorContext();
    const QString name = peerNameForDisplay(favorite->editedAlias.value_or(favorite->alias));
    if (!copyId) {
        // A session to the same address turns this call into an offer to cancel it: whatever the
        // user answers, no new push starts.
        for (const auto& [id, session] : state()) {
            if (session.target.ip != target.ip) continue;
            // Copied before the dialog, because the state may be replaced while it is open and id
            // would then refer to nothing.
            const QString runningId = id;
            const std::optional<bool> ok =
                co_await m_services.ui.showConfirmDialog(catalog().confirmations()->cancelPaste());
            if (alive && ok && *ok) {
                cancelSession(runningId);
                if (isShown(context)) m_services.ui.showInfoSnackBar(catalog().notifications()->pasteCanceled(name));
            }
            co_return;
        }
    }
    co_await runPush(std::move(clipboard), std::move(*favorite), std::move(target), std::move(copyId), context);
}

// Asks the target for its clipboard. The answer carries only the consent; the content follows as a
// push that names the same copyId.
QCoro::Task<> SendSessionsNotifier::requestCopy(std::optional<FavoriteDevice> favorite, Device target)
{
    if (!favorite || !favorite->pairId) {
        co_await pair(std::move(target), true);
        co_return;
    }
    if (!m_clipboard) {
        sendLog().warning(QStringLiteral("Fetching a clipboard needs the transfer services"));
        co_return;
    }
    SendClipboardServices& services = *m_clipboard;
    UiServices& ui = m_services.ui;
    NetworkLogNotifier& log = m_services.networkLog;
    const LifetimeRef alive = m_lifetime.ref();
    const std::optional<ScreenRef> context = ui.navigatorContext();
    const QString name = peerNameForDisplay(favorite->editedAlias.value_or(favorite->alias));
    const std::optional<ServerState> server = services.serverState ? services.serverState() : std::nullopt;
    // While a device at this address is already sending to this one, the call offers to cancel
    // that transfer instead, and returns either way.
    if (server && server->session && server->session->sender.ip == target.ip) {
        const std::optional<bool> ok = co_await ui.showConfirmDialog(catalog().confirmations()->cancelCopy());
        if (alive && ok && *ok) {
            if (services.cancelReceive) services.cancelReceive();
            if (isShown(context)) ui.showInfoSnackBar(catalog().notifications()->copyCanceled(name));
        }
        co_return;
    }
    CopyDto body;
    body.pairId = *favorite->pairId;
    body.copyId = uuidV4();
    log.add(QStringLiteral("[TCP] Sending /COPY to ") + target.alias + QStringLiteral(", ") + target.ip);
    expectPeerFingerprint(m_services.fingerprints, target);
    // Named first: g++ 12 mishandles temporaries inside a co_await operand.
    const Json requestBody = body.toJson();
    const CancelToken requestCancel = CancelToken();
    RequestOutcome outcome =
        co_await postPinnedJson(*m_services.longClient, ApiRoute::copy, target, requestBody, requestCancel);
    if (!alive) co_return;
    std::optional<HttpAnswer> answer = std::move(outcome.answer);
    std::exception_ptr failure = outcome.failure;
    if (failure) {
        log.add(QStringLiteral("[TCP] Error /COPY ") + target.alias + QStringLiteral(": ") + describeFailure(failure));
        co_await reportRequestError(failure, name, target, false, context);
        co_return;
    }
    log.add(QStringLiteral("[TCP] Copy response from ") + target.alias + QStringLiteral(": ") +
            QString::number(answer->status));
    if (answer->status == 200) {
        // Only an accepted request registers its id, so a refused or failed one leaves nothing
        // expected.
        if (services.expectCopy) services.expectCopy(body.copyId);
    } else if (answer->status == 204) {
        if (isShown(context)) ui.showErrorSnackBar(catalog().errors()->deviceClipboardEmpty(name));
    }
}

// Carries one push from its session to the final tidying. Endings that need no further report
// throw PushStopped and share that tidying with success; other exceptions are kept in escaping and
// rethrown after it. Needs m_clipboard and a favourite with a pairId, both of which sendClipboard
// checks.
QCoro::Task<> SendSessionsNotifier::runPush(ClipboardState clipboard, FavoriteDevice favorite, Device target,
                                            std::optional<QString> copyId, std::optional<ScreenRef> context)
{
    const LifetimeRef alive = m_lifetime.ref();
    SendClipboardServices& services = *m_clipboard;
    UiServices& ui = m_services.ui;
    NetworkLogNotifier& log = m_services.networkLog;
    const QString name = peerNameForDisplay(favorite.editedAlias.value_or(favorite.alias));
    // Read once, so part timestamps, file names and the history entry agree on the moment.
    const QDateTime now = services.time.wallNow();
    const SettingsState settings = services.settings();
    const QString historyDir = services.historyDirectory();
    // The same token goes to the session and to the paste request, so cancelling the session also
    // ends a request still waiting for its answer.
    const CancelToken cancelToken;
    const QString sessionId = uuidV4();
    {
        // Registered before the first wait, so a second push to this address finds the session and
        // offers to cancel it.
        SendSessionState session;
        session.sessionId = sessionId;
        session.status = SessionStatus::waiting;
        session.target = target;
        session.cancelToken = cancelToken;
        Sessions map = state();
        map.insertOrAssign(sessionId, std::move(session));
        setState(std::move(map));
    }

    // Files to delete at the end unless a history entry takes them over.
    QStringList written;
    QFuture<bool> imageWrite;
    QString imagePath;
    bool historyStored = false;
    // The history entry is written (a synced rewrite) while the paste request travels; a push the
    // peer did not take takes it back at the end.
    std::optional<QCoro::Task<>> historyWrite;
    // Decides the fate of the history entry: it is kept once this is true and taken back while it
    // is false.
    bool taken = false;
    std::exception_ptr escaping;
    try {
        // Throws for an image without a format; that error travels through escaping to the caller
        // once the session is removed.
        ClipboardState sendable = co_await sendableImage(std::move(clipboard));
        if (!alive) throw PushStopped{};
        PushPlan plan = buildPush(sendable, PushOptions{settings.preserveFormatting, now, [] { return uuidV4(); }});
        if (plan.refusal == PushRefusal::filesNotSupported) {
            // A push with a copyId stops without a message, here and for an empty clipboard, as
            // the request came from the other device.
            if (!copyId && isShown(context)) ui.showErrorSnackBar(catalog().errors()->filesNotSupported());
            throw PushStopped{};
        }
        if (plan.refusal == PushRefusal::clipboardEmpty) {
            if (!copyId && isShown(context)) {
                std::optional<SnackBarAction> action;
                // The action can outlive this frame, so it holds the callback and the screen by
                // value. Dereferencing context is valid because isShown requires it to hold a
                // screen.
                if (services.editClipboardText)
                    action = SnackBarAction{catalog().common()->add(),
                                            [edit = services.editClipboardText, screen = *context] { edit(screen); }};
                ui.showErrorSnackBar(catalog().errors()->clipboardEmpty(), std::move(action));
            }
            throw PushStopped{};
        }

        // Every part that is a file goes to the history folder and is sent from memory: a failed
        // history write must not cut short what the peer gets.
        OrderedMap<QString, SendingFile> parts = plan.parts;
        std::optional<QString> textFile, htmlFile, imageFile;
        for (PushFile& file : plan.files) {
            const QString path = uniqueFilePath(file.name, historyDir);
            // Stored before the disk is touched, so the part can be sent even when its history
            // file cannot be written.
            m_memoryBodies[{sessionId, file.partId}] = file.bytes;
            if (file.role == PushFile::Role::image) {
                // The name is taken at once, so a push in the same second picks the next one. The
                // bytes are written off the event loop while the request and the upload go on: a
                // large image would otherwise be written to disk before the first byte is sent.
                {
                    QFile claim(path);
                    if (claim.open(QIODevice::WriteOnly | QIODevice::Truncate)) claim.close();
                }
                // The worker holds the bytes itself: plan ends with the try block and
                // removeSession drops the map's entry, either of which may come before the write
                // is done.
                imageWrite = QtConcurrent::run([path, bytes = file.bytes] { return writeFile(path, bytes); });
                written << path;
                imagePath = path;
                imageFile = QFileInfo(path).fileName();
                // The lookup finds a part because buildPush adds one for each entry in files,
                // under the same id.
                parts.find(file.partId)->path = path;
                continue;
            }
            // Text and HTML are written in full before the request goes out. On failure the
            // partial file is deleted and the part gets no path, so the history entry does not
            // name it, but the part is still sent.
            if (!writeFile(path, file.bytes)) {
                deleteIfExists(path);
                sendLog().warning(QStringLiteral("Could not write the history file ") + path);
                continue;
            }
            written << path;
            (file.role == PushFile::Role::text ? textFile : htmlFile) = QFileInfo(path).fileName();
            parts.find(file.partId)->path = path;
        }

        PasteRequestDto body;
        body.pairId = *favorite.pairId;
        body.copyId = copyId;
        body.textId = plan.textId;
        body.htmlId = plan.htmlId;
        body.imageId = plan.imageId;
        // The status is sending while the peer still decides, so isActive already holds during the
        // request.
        updateSession(sessionId, [&](SendSessionState& s) {
            s.status = SessionStatus::sending;
            s.files = parts;
        });
        for (const auto& [id, part] : parts)
            body.files.insertOrAssign(id, part.file);

        if (settings.saveHistory) {
            ClipboardEntry entry;
            // The session id doubles as the entry's id, which is how remove and forgetFile find
            // the entry below.
            entry.id = sessionId;
            entry.text = plan.historyText;
            entry.textFile = textFile;
            entry.htmlFile = htmlFile;
            entry.imageFile = imageFile;
            entry.html = plan.historyHtml;
            entry.timestamp = now;
            entry.fingerprint = favorite.fingerprint;
            entry.alias = favorite.alias;
            entry.pasted = true;
            // A QCoro task starts running when it is created, so the write proceeds while the
            // request is under way. Keeping the task allows its outcome to be awaited after the
            // push.
            historyWrite.emplace(services.history.add(std::move(entry)));
        }

        log.add(QStringLiteral("[TCP] Sending /PASTE to ") + target.alias + QStringLiteral(", ") + target.ip);
        expectPeerFingerprint(m_services.fingerprints, target);
        // Named first: g++ 12 mishandles temporaries inside a co_await operand.
        const Json requestBody = body.toJson();
        const CancelToken requestCancel = cancelToken;
        RequestOutcome outcome =
            co_await postPinnedJson(*m_services.longClient, ApiRoute::paste, target, requestBody, requestCancel);
        if (!alive) throw PushStopped{};
        std::optional<HttpAnswer> answer = std::move(outcome.answer);
        std::exception_ptr failure = outcome.failure;
        if (failure) {
            log.add(QStringLiteral("[TCP] Error /PASTE ") + target.alias + QStringLiteral(": ") +
                    describeFailure(failure));
            co_await reportRequestError(failure, name, target, true, context);
            throw PushStopped{};
        }

        // Only a 200 answer brings tokens. Another status that arrives as an answer counts as
        // taken and ends without an upload.
        OrderedMap<QString, QString> tokens;
        if (answer->status == 200) {
            std::optional<PasteResponseDto> response;
            QString parseError;
            try {
                response = PasteResponseDto::fromJson(parseJsonText(answer->body, "PasteResponseDto"));
            } catch (const std::exception& e) {
                parseError = errorText(e);
            }
            // Leaving here keeps taken false, so the history entry is taken back although the peer
            // did answer.
            if (!response) {
                log.add(QStringLiteral("[TCP] Error parsing /PASTE response: ") + parseError);
                if (isShown(context)) ui.showErrorSnackBar(parseError);
                throw PushStopped{};
            }
            tokens = response->files;
            // From here on cancelByReceiver can match the session, and cancelSession can name it
            // to the peer.
            updateSession(sessionId, [&](SendSessionState& s) { s.remoteSessionId = response->sessionId; });
        }

        // The peer took the push. Its history entry may still be on its way to disk: the uploads
        // need not wait for it, and its outcome is settled at the end.
        taken = true;

        if (!tokens.empty()) {
            // The tokens decide what is uploaded: with parts a and b and a token for a alone, a is
            // queued and b is skipped.
            for (auto& [id, part] : parts) {
                if (const QString* token = tokens.find(id)) {
                    part.token = *token;
                    part.status = FileStatus::queue;
                } else {
                    part.status = FileStatus::skipped;
                }
            }
            updateSession(sessionId, [&](SendSessionState& s) {
                s.files = parts;
                s.status = SessionStatus::sending;
            });
            co_await uploadFiles(sessionId, services.uploadClient, target, parts, copyId.has_value());
        } else if (!copyId && isShown(context)) {
            ui.showInfoSnackBar(catalog().notifications()->devicePasted(name));
        }
    } catch (const PushStopped&) {
        // Already reported, or the notifier is gone.
    } catch (...) {
        escaping = std::current_exception();
    }

    // Gone with its notifier: only this frame's own files are still its to tidy up.
    if (alive) removeSession(sessionId);
    if (historyWrite && alive) {
        // Moved out so that the task has a single owner, whichever branch below awaits it.
        QCoro::Task<> pending = std::move(*historyWrite);
        historyWrite.reset();
        // A push with an image does not take this path: should the image write fail, the stored
        // entry still has to be corrected, so its outcome must be known here.
        if (taken && !imageWrite.isValid()) {
            // Nothing else waits for the entry: the push is done, and the entry's files are the
            // settling write's to keep or delete.
            startDetached(settleHistory(std::move(pending), written), QStringLiteral("storing a sent entry"),
                          sendLog());
            // historyStored is still false, so the loop at the end would delete these files under
            // the entry that names them; an empty list prevents that.
            written.clear();
        } else {
            // The add has to finish before the entry is removed, or the pending write could bring
            // it in afterwards. If the add throws, historyStored stays false and the files are
            // deleted below.
            try {
                co_await std::move(pending);
                if (taken) {
                    historyStored = true;
                } else {
                    QCoro::Task<> takeBack = services.history.remove(sessionId);
                    co_await std::move(takeBack);
                }
            } catch (const std::exception& e) {
                sendLog().warning(taken ? QStringLiteral("Could not store the sent entry in the history")
                                        : QStringLiteral("Could not take back the history entry"),
                                  errorText(e));
            }
        }
    }
    // The file is complete before anything else touches it. A failed write leaves neither a broken
    // file nor a history entry naming it; the push itself went on from memory.
    if (imageWrite.isValid()) {
        // Waiting comes before any deletion, because the worker opens the path for writing and
        // could create the file again.
        const bool imageWritten = co_await imageWrite;
        if (!imageWritten) {
            deleteIfExists(imagePath);
            sendLog().warning(QStringLiteral("Could not write the history file ") + imagePath);
            if (historyStored && alive) {
                try {
                    // Needed only for a stored entry, which would otherwise go on naming the
                    // deleted image.
                    co_await services.history.forgetFile(sessionId, QFileInfo(imagePath).fileName());
                } catch (const std::exception& e) {
                    sendLog().warning(QStringLiteral("Could not update the history entry"), errorText(e));
                }
            }
        }
    }
    // Without a stored entry nothing refers to the files: history is off, the push was not taken,
    // the entry could not be stored, or the notifier has ended. A fully written image is deleted
    // in these cases too.
    if (!historyStored)
        for (const QString& path : written)
            deleteIfExists(path);
    // Rethrown last, so an unexpected failure skips none of the steps for session, history and
    // files.
    if (escaping) std::rethrow_exception(escaping);
}

} // namespace loomtide
