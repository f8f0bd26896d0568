#include "network/send/send_sessions_notifier.h"

#include "core/clipboard/clipboard_history_notifier.h"
#include "core/clipboard/image_for_sending.h"
#include "core/model/clipboard_entry.h"
#include "core/model/copy_dto.h"
#include "core/model/json_codec.h"
#include "core/model/pair_dto.h"
#include "core/model/paste_request_dto.h"
#include "core/model/paste_response_dto.h"
#include "core/model/register_dto.h"
#include "core/security/peer_fingerprint_registry.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/task_pool.h"
#include "core/util/uuid.h"
#include "i18n/locale_settings.h"
#include "i18n/text_catalog.h"
#include "network/client/peer_http_clients.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/http/http_client.h"
#include "network/pairing/favorites_notifier.h"
#include "network/send/upload_plan.h"
#include "network/server/server_controller.h"
#include "network/transfer/part_file_names.h"
#include "network/transfer/transfer_progress_notifier.h"
#include "network/transfer/upload_paths.h"

#include <QDir>
#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QFileInfo>
#include <QSaveFile>

namespace loomtide {

namespace {

const Logger& sendLog()
{
    static const Logger logger(QStringLiteral("Network"));
    return logger;
}

bool isShown(const std::optional<ScreenRef>& context)
{
    return context && context->isShown();
}

// Ends a push that was already reported.
struct PushStopped {};

// Parts up to this many characters travel inside the paste request.
constexpr qsizetype kInlineLimit = 1024;
// A long text keeps this many UTF-16 units in the history.
constexpr qsizetype kHistoryTextLength = 512;

QString errorDescription(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return describeRequestError(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool ok = file.write(bytes) == bytes.size();
    file.close();
    return ok;
}

// Never ends between the two halves of a surrogate pair.
QString historyTextOf(const QString& text)
{
    if (text.size() <= kHistoryTextLength) return text;
    qsizetype cut = kHistoryTextLength;
    if (text.at(cut - 1).isHighSurrogate()) --cut;
    return text.left(cut);
}

// The answer of one request, or its failure: callers branch on both.
struct RequestOutcome {
    std::optional<HttpAnswer> answer;
    std::exception_ptr failure;
};

// A JSON POST to a peer's route, pinned to the fingerprint the peer is known by.
QCoro::Task<RequestOutcome> postPinnedJson(HttpClient& client, ApiRoute route, Device device, Json body,
                                           CancelToken cancel)
{
    HttpClientRequest request;
    request.method = "POST";
    request.url = QUrl(peerUrl(route, device));
    request.body = QByteArray::fromStdString(body.dump());
    request.headers.push_back({QByteArray("content-type"), QByteArray("application/json")});
    request.expectedFingerprint = device.fingerprint;
    request.cancel = std::move(cancel);
    RequestOutcome outcome;
    try {
        HttpAnswer received = co_await client.send(std::move(request));
        outcome.answer = std::move(received);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace

QString uniqueFilePath(const QString& name, const QString& directory)
{
    const QStringList pieces = safeRelativePath(name).split(QLatin1Char('/'));
    const QString fileName = pieces.last();
    QString folder = directory;
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
        folder += QDir::separator() + pieces.at(i);
    QDir().mkpath(folder);
    for (int n = 1; n <= 10000; ++n) {
        const QString candidate = n == 1 ? fileName : numberedFileName(fileName, n);
        const QString path = folder + QDir::separator() + candidate;
        if (!QFileInfo::exists(path)) return path;
    }
    throw Error(QStringLiteral("Could not find an available file name after 10000 attempts: ") + folder +
                QDir::separator() + fileName);
}

QCoro::Task<> SendSessionsNotifier::pair(Device device, bool confirm)
{
    const LifetimeRef alive = m_lifetime.ref();
    const std::optional<ScreenRef> context = m_services.ui.navigatorContext();
    if (confirm && isShown(context)) {
        TextCatalogPairingDialog* texts = catalog().pairingDialog();
        const std::optional<bool> confirmed = co_await m_services.ui.showMessageSheet(
            texts->pairWith(device.alias), texts->explanation(), texts->title(), false);
        if (!alive || !confirmed || !*confirmed) co_return;
    }
    co_await sendPairRequest(std::move(device), context);
}

QCoro::Task<> SendSessionsNotifier::sendPairRequest(Device device, std::optional<ScreenRef> context)
{
    const LifetimeRef alive = m_lifetime.ref();
    UiServices& ui = m_services.ui;
    NetworkLogNotifier& log = m_services.networkLog;
    const std::optional<FavoriteDevice> existing = m_services.favorites.byFingerprint(device.fingerprint);
    const QString name = existing ? existing->editedAlias.value_or(existing->alias) : device.alias;

    FavoriteDevice candidate;
    candidate.id = uuidV4();
    candidate.fingerprint = device.fingerprint;
    candidate.ip = device.ip;
    candidate.port = device.port;
    candidate.deviceType = device.deviceType;
    candidate.deviceModel = device.deviceModel;
    candidate.alias = existing ? existing->alias : device.alias;
    if (existing) {
        candidate.editedAlias = existing->editedAlias;
        candidate.allowCopy = existing->allowCopy;
        candidate.allowPaste = existing->allowPaste;
        candidate.hideDevice = existing->hideDevice;
    }

    const Device own = m_services.ownDevice();
    PairDto body;
    body.info.alias = own.alias;
    body.info.port = own.port;
    body.info.fingerprint = own.fingerprint;
    body.info.deviceModel = own.deviceModel;
    body.info.deviceType = own.deviceType;
    body.info.version = QString::fromLatin1(kProtocolVersion);
    body.pairId = candidate.id;

    expectPeerFingerprint(m_services.fingerprints, device);
    log.add(QStringLiteral("[TCP] Sending /PAIR to ") + device.alias + QStringLiteral(", ") + device.ip);
    if (isShown(context)) ui.showInfoSnackBar(catalog().notifications()->waitingApproval(name));

    // Named first: g++ 12 mishandles temporaries inside a co_await operand.
    const Json requestBody = body.toJson();
    const CancelToken requestCancel = CancelToken();
    RequestOutcome outcome =
        co_await postPinnedJson(*m_services.longClient, ApiRoute::pair, device, requestBody, requestCancel);
    if (!alive) co_return;
    std::optional<HttpAnswer> answer = std::move(outcome.answer);
    std::exception_ptr failure = outcome.failure;

    if (failure) {
        QString described;
        std::optional<HttpRequestError> httpError;
        try {
            std::rethrow_exception(failure);
        } catch (const HttpRequestError& e) {
            described = describeRequestError(e);
            httpError = e;
        } catch (const std::exception& e) {
            described = describeRequestError(e);
        } catch (...) {
            described = QStringLiteral("Unknown error");
        }
        log.add(QStringLiteral("[TCP] Error while pairing with ") + device.alias + QStringLiteral(": ") + described);
        if (!isShown(context)) co_return;
        if (!httpError) {
            ui.showErrorSnackBar(described);
            co_return;
        }
        const std::optional<HttpAnswer>& refused = httpError->answer();
        const int status = refused ? refused->status : -1;
        TextCatalogErrors* errors = catalog().errors();
        if (status == 403) {
            ui.showErrorSnackBar(errors->pairingDeclined(name));
        } else if (status == 409) {
            ui.showErrorSnackBar(errors->busyPairing(name));
        } else if (status == 429) {
            // A request of this device is already pending there.
            ui.showInfoSnackBar(catalog().notifications()->pairingRequestSent(name));
        } else if (!refused && httpError->kind() == HttpErrorKind::connectionError) {
            const bool stillThere = co_await m_services.nearbyDevices.refreshDevice(device);
            if (!alive || !isShown(context)) co_return;
            if (stillThere)
                ui.showErrorSnackBar(described);
            else
                ui.showErrorSnackBar(errors->offline(name));
        } else {
            ui.showErrorSnackBar(name + QStringLiteral(": ") + described);
        }
        co_return;
    }

    log.add(QStringLiteral("[TCP] Pairing response from ") + device.alias + QStringLiteral(": ") +
            QString::number(answer->status));
    if (answer->status != 200) {
        if (isShown(context)) ui.showErrorSnackBar(catalog().errors()->pairingFailedCode(name, answer->status));
        co_return;
    }
    std::optional<PairDto> accepted;
    try {
        accepted = PairDto::fromJson(parseJsonText(answer->body, "PairDto"));
    } catch (const std::exception&) {
    }
    if (accepted && accepted->info.fingerprint.toLower() != device.fingerprint.toLower()) {
        log.add(QStringLiteral("[TCP] Pairing fingerprint mismatch from ") + device.alias +
                QStringLiteral(": expected ") + device.fingerprint + QStringLiteral(", got ") +
                accepted->info.fingerprint);
        accepted.reset();
    }
    if (!accepted) {
        if (isShown(context)) ui.showErrorSnackBar(catalog().errors()->pairingInvalidResponse(name));
        co_return;
    }
    candidate.pairId = accepted->pairId;
    UpsertFavoriteAction action{candidate};
    co_await m_services.favorites.dispatch(std::move(action));
    if (alive && isShown(context)) ui.showInfoSnackBar(catalog().notifications()->pairedWith(name));
}

qint64 SendSessionsNotifier::nowMillis() const
{
    const TimeSource& time = m_clipboard ? m_clipboard->time : systemTime();
    return time.wallNow().toMSecsSinceEpoch();
}

void SendSessionsNotifier::updateSession(const QString& sessionId, const std::function<void(SendSessionState&)>& change)
{
    const SendSessionState* current = m_state.find(sessionId);
    if (!current) return;
    SendSessionState next = *current;
    change(next);
    Sessions map = m_state;
    map.insertOrAssign(sessionId, std::move(next));
    m_state = std::move(map);
}

void SendSessionsNotifier::setFile(const QString& sessionId, const QString& fileId, FileStatus status,
                                   std::optional<QString> errorMessage)
{
    updateSession(sessionId, [&](SendSessionState& s) {
        if (SendingFile* f = s.files.find(fileId)) {
            f->status = status;
            f->errorMessage = errorMessage;
        }
    });
}

void SendSessionsNotifier::removeSession(const QString& sessionId)
{
    if (!m_state.contains(sessionId)) return;
    if (m_clipboard) m_clipboard->progress.removeSession(sessionId);
    for (auto it = m_memoryBodies.lower_bound({sessionId, QString()});
         it != m_memoryBodies.end() && it->first.first == sessionId;)
        it = m_memoryBodies.erase(it);
    Sessions map = m_state;
    map.erase(sessionId);
    m_state = std::move(map);
}

std::set<QString> SendSessionsNotifier::activeTargets() const
{
    std::set<QString> targets;
    for (const auto& [id, session] : m_state)
        if (session.status == SessionStatus::waiting || session.status == SessionStatus::sending)
            targets.insert(session.target.fingerprint);
    return targets;
}

bool SendSessionsNotifier::isActive(const QString& sessionId) const
{
    const SendSessionState* s = m_state.find(sessionId);
    return s && s->status == SessionStatus::sending && s->cancelToken && !s->cancelToken->isCancelled();
}

void SendSessionsNotifier::markCanceledByReceiver(const QString& sessionId)
{
    const SendSessionState* s = m_state.find(sessionId);
    if (!s) return;
    if (s->cancelToken) s->cancelToken->cancel();
    const qint64 now = nowMillis();
    updateSession(sessionId, [now](SendSessionState& state) {
        state.status = SessionStatus::canceledByReceiver;
        state.endTime = now;
    });
}

bool SendSessionsNotifier::cancelByReceiver(const QString& remoteSessionId, const QString& clientIp)
{
    for (const auto& [id, session] : m_state) {
        if (session.remoteSessionId != remoteSessionId) continue;
        if (session.target.ip != clientIp || session.status != SessionStatus::sending) return false;
        const QString sessionId = id;
        markCanceledByReceiver(sessionId);
        return true;
    }
    return false;
}

void SendSessionsNotifier::cancelSession(const QString& sessionId)
{
    const SendSessionState* found = m_state.find(sessionId);
    if (!found) return;
    const SendSessionState session = *found;
    if (session.cancelToken) session.cancelToken->cancel();
    const Device target = session.target;
    expectPeerFingerprint(m_services.fingerprints, target);
    m_services.networkLog.add(QStringLiteral("[TCP] Sending /CANCEL to ") + target.alias + QStringLiteral(", ") +
                              target.ip);
    QueryItems query;
    if (session.remoteSessionId) query.push_back({QStringLiteral("sessionId"), *session.remoteSessionId});
    HttpClientRequest request;
    request.method = "POST";
    request.url = QUrl(peerUrl(ApiRoute::cancel, target, query));
    request.expectedFingerprint = target.fingerprint;
    std::shared_ptr<HttpClient> client = m_clipboard ? m_clipboard->shortClient : m_services.longClient;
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
        httpError = e;
    } catch (...) {
    }
    if (!httpError) co_return;
    const std::optional<HttpAnswer>& answer = httpError->answer();
    const int status = answer ? answer->status : -1;
    if (status == 401) {
        if (isShown(context)) ui.showErrorSnackBar(errors->notPaired(name));
        // The notifier holds these timers, so none fires once it is gone; spent ones are dropped here.
        std::erase_if(m_pairTimers, [](const TimerHandle& timer) { return !timer.isActive(); });
        m_pairTimers.push_back(m_clipboard->time.singleShot(
            Millis(2000), [this, device] { startDetached(pair(device, true), QStringLiteral("pair after 401")); }));
    } else if (status == 403) {
        if (isShown(context))
            ui.showErrorSnackBar(paste ? errors->noPastePermission(name) : errors->noCopyPermission(name));
    } else if (status == 409) {
        if (isShown(context)) ui.showErrorSnackBar(errors->busyTransfer(name));
    } else if (!answer && httpError->kind() == HttpErrorKind::connectionError) {
        const bool stillThere = co_await m_services.nearbyDevices.refreshDevice(device);
        if (!alive || !isShown(context)) co_return;
        if (stillThere)
            ui.showErrorSnackBar(describeRequestError(*httpError));
        else
            ui.showErrorSnackBar(errors->offline(name));
    } else {
        if (isShown(context)) ui.showErrorSnackBar(describeRequestError(*httpError));
    }
}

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
    const QString name = favorite->editedAlias.value_or(favorite->alias);
    if (!copyId) {
        for (const auto& [id, session] : m_state) {
            if (session.target.ip != target.ip) continue;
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
    const QString name = favorite->editedAlias.value_or(favorite->alias);
    const std::optional<ServerState> server = services.serverState ? services.serverState() : std::nullopt;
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
        log.add(QStringLiteral("[TCP] Error /COPY ") + target.alias + QStringLiteral(": ") + errorDescription(failure));
        co_await reportRequestError(failure, name, target, false, context);
        co_return;
    }
    log.add(QStringLiteral("[TCP] Copy response from ") + target.alias + QStringLiteral(": ") +
            QString::number(answer->status));
    if (answer->status == 200) {
        if (services.expectCopy) services.expectCopy(body.copyId);
    } else if (answer->status == 204) {
        if (isShown(context)) ui.showErrorSnackBar(catalog().errors()->deviceClipboardEmpty(name));
    }
}

QCoro::Task<> SendSessionsNotifier::runPush(ClipboardState clipboard, FavoriteDevice favorite, Device target,
                                            std::optional<QString> copyId, std::optional<ScreenRef> context)
{
    const LifetimeRef alive = m_lifetime.ref();
    SendClipboardServices& services = *m_clipboard;
    UiServices& ui = m_services.ui;
    NetworkLogNotifier& log = m_services.networkLog;
    const QString name = favorite.editedAlias.value_or(favorite.alias);
    const QDateTime now = services.time.wallNow();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const SettingsState settings = services.settings();
    const QString historyDir = services.historyDirectory();
    const CancelToken cancelToken;
    const QString sessionId = uuidV4();
    {
        SendSessionState session;
        session.sessionId = sessionId;
        session.status = SessionStatus::waiting;
        session.target = target;
        session.cancelToken = cancelToken;
        Sessions map = m_state;
        map.insertOrAssign(sessionId, std::move(session));
        m_state = std::move(map);
    }

    QStringList written;
    QFuture<bool> imageWrite;
    QString imagePath;
    bool historyStored = false;
    std::exception_ptr escaping;
    try {
        if (!clipboard.files.isEmpty()) {
            if (!copyId && isShown(context)) ui.showErrorSnackBar(catalog().errors()->filesNotSupported());
            throw PushStopped{};
        }
        OrderedMap<QString, SendingFile> parts;
        PasteRequestDto body;
        body.pairId = *favorite.pairId;
        body.copyId = copyId;
        std::optional<QString> historyText, historyHtml, textFile, htmlFile, imageFile;

        auto addPart = [&](const QString& id, const QString& fileName, FileType type, qint64 size,
                           std::optional<QString> preview, std::optional<QString> path) {
            SendingFile part;
            part.file.id = id;
            part.file.fileName = fileName;
            part.file.fileType = type;
            part.file.size = size;
            part.file.preview = std::move(preview);
            part.file.timestamp = nowMs;
            part.path = std::move(path);
            parts.insertOrAssign(id, std::move(part));
        };
        // Inline up to the limit, otherwise written to a file; gives the inline text when inline.
        auto addTextPart = [&](const QString& id, const QString& extension, const QString& prefix,
                               const QString& content, std::optional<QString>& fileOut) -> bool {
            if (content.size() <= kInlineLimit) {
                addPart(id, extension, FileType::text, 0, content, std::nullopt);
                return true;
            }
            const QString path = uniqueFilePath(timestampedFileName(prefix, QStringLiteral("txt"), now), historyDir);
            // Sent from memory: a failed history write must not cut short what the peer gets.
            const QByteArray bytes = content.toUtf8();
            m_memoryBodies[{sessionId, id}] = bytes;
            std::optional<QString> kept;
            if (writeFile(path, bytes)) {
                written << path;
                fileOut = QFileInfo(path).fileName();
                kept = path;
            } else {
                deleteIfExists(path);
                sendLog().warning(QStringLiteral("Could not write the history file ") + path);
            }
            addPart(id, extension, FileType::text, bytes.size(), std::nullopt, kept);
            return false;
        };

        if (clipboard.image && !clipboard.image->isEmpty()) {
            if (!clipboard.imageFormat) throw Error(QStringLiteral("The image has no format"));
            const QString imageId = uuidV4();
            ClipboardImageFormat format = *clipboard.imageFormat;
            QByteArray bytes = *clipboard.image;
            if (format == ClipboardImageFormat::png) {
                std::optional<QByteArray> jpeg = co_await normalizeImageForSending(bytes);
                if (!alive) throw PushStopped{};
                if (jpeg) {
                    bytes = *jpeg;
                    format = ClipboardImageFormat::jpeg;
                }
            } else if (format == ClipboardImageFormat::bmp) {
                std::optional<QByteArray> converted = co_await convertBmpForSending(bytes);
                if (!alive) throw PushStopped{};
                if (converted) {
                    bytes = *converted;
                    format = !bytes.isEmpty() && static_cast<unsigned char>(bytes.at(0)) == 0x89
                                 ? ClipboardImageFormat::png
                                 : ClipboardImageFormat::jpeg;
                }
            }
            const QString extension = imageFormatExtension(format);
            const QString path = uniqueFilePath(timestampedFileName(QStringLiteral("IMG"), extension, now), historyDir);
            // The name is taken at once, so a push in the same second picks the next one. The bytes
            // are written off the event loop while the request and the upload (from memory) go on:
            // a large image would otherwise be written to disk before the first byte is sent.
            {
                QFile claim(path);
                if (claim.open(QIODevice::WriteOnly | QIODevice::Truncate)) claim.close();
            }
            imageWrite = QtConcurrent::run([path, bytes] { return writeFile(path, bytes); });
            m_memoryBodies[{sessionId, imageId}] = bytes;
            written << path;
            imagePath = path;
            imageFile = QFileInfo(path).fileName();
            addPart(imageId, extension, FileType::image, bytes.size(), std::nullopt, path);
            body.imageId = imageId;
        } else if (clipboard.text) {
            const QString textId = uuidV4();
            const QString& text = *clipboard.text;
            const bool textInline = addTextPart(textId, QStringLiteral("txt"), QStringLiteral("TXT"), text, textFile);
            historyText = textInline ? text : historyTextOf(text);
            body.textId = textId;
            if (clipboard.html && settings.preserveFormatting) {
                const QString htmlId = uuidV4();
                if (addTextPart(htmlId, QStringLiteral("html"), QStringLiteral("HTML"), *clipboard.html, htmlFile))
                    historyHtml = *clipboard.html;
                body.htmlId = htmlId;
            }
        }

        if (parts.empty()) {
            if (!copyId && isShown(context)) {
                std::optional<SnackBarAction> action;
                if (services.editClipboardText)
                    action = SnackBarAction{catalog().common()->add(),
                                            [edit = services.editClipboardText, screen = *context] { edit(screen); }};
                ui.showErrorSnackBar(catalog().errors()->clipboardEmpty(), std::move(action));
            }
            throw PushStopped{};
        }
        updateSession(sessionId, [&](SendSessionState& s) {
            s.status = SessionStatus::sending;
            s.files = parts;
        });
        for (const auto& [id, part] : parts)
            body.files.insertOrAssign(id, part.file);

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
                    errorDescription(failure));
            co_await reportRequestError(failure, name, target, true, context);
            throw PushStopped{};
        }

        OrderedMap<QString, QString> tokens;
        if (answer->status == 200) {
            std::optional<PasteResponseDto> response;
            QString parseError;
            try {
                response = PasteResponseDto::fromJson(parseJsonText(answer->body, "PasteResponseDto"));
            } catch (const std::exception& e) {
                parseError = errorText(e);
            }
            if (!response) {
                log.add(QStringLiteral("[TCP] Error parsing /PASTE response: ") + parseError);
                if (isShown(context)) ui.showErrorSnackBar(parseError);
                throw PushStopped{};
            }
            tokens = response->files;
            updateSession(sessionId, [&](SendSessionState& s) { s.remoteSessionId = response->sessionId; });
        }

        if (settings.saveHistory) {
            ClipboardEntry entry;
            entry.id = sessionId;
            entry.text = historyText;
            entry.textFile = textFile;
            entry.htmlFile = htmlFile;
            entry.imageFile = imageFile;
            entry.html = historyHtml;
            entry.timestamp = now;
            entry.fingerprint = favorite.fingerprint;
            entry.alias = favorite.alias;
            entry.pasted = true;
            co_await services.history.add(std::move(entry));
            historyStored = true;
            if (!alive) throw PushStopped{};
        }

        if (!tokens.empty()) {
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
    // The file is complete before anything else touches it. A failed write leaves neither a broken
    // file nor a history entry naming it; the push itself went on from memory.
    if (imageWrite.isValid()) {
        const bool imageWritten = co_await imageWrite;
        if (!imageWritten) {
            deleteIfExists(imagePath);
            sendLog().warning(QStringLiteral("Could not write the history file ") + imagePath);
            if (historyStored && alive) {
                try {
                    co_await services.history.forgetFile(sessionId, QFileInfo(imagePath).fileName());
                } catch (const std::exception& e) {
                    sendLog().warning(QStringLiteral("Could not update the history entry"), errorText(e));
                }
            }
        }
    }
    if (!historyStored)
        for (const QString& path : written)
            deleteIfExists(path);
    if (escaping) std::rethrow_exception(escaping);
}

QCoro::Task<> SendSessionsNotifier::uploadFiles(QString sessionId, std::shared_ptr<HttpClient> client, Device target,
                                                OrderedMap<QString, SendingFile> files, bool copyAnswer)
{
    SendClipboardServices& services = *m_clipboard;
    bool hadError = false;
    const SendSessionState* session = m_state.find(sessionId);
    const std::optional<QString> remoteSessionId = session ? session->remoteSessionId : std::nullopt;
    std::vector<SendingFile> list;
    for (const auto& [id, file] : files)
        if (file.token) list.push_back(file);
    const UploadProfile profile = uploadProfileFor(target, services.ownIsDesktop);
    const int count = uploadWorkerCount(profile, list);
    const qint64 startedAt = nowMillis();
    updateSession(sessionId, [startedAt](SendSessionState& s) { s.startTime = startedAt; });

    // Each file is one job; the pool runs `count` at once, in the list's order. Every job holds
    // what it needs by value and starts only while the notifier lives.
    const LifetimeRef alive = m_lifetime.ref();
    std::vector<TaskPool<bool>::Job> jobs;
    jobs.reserve(list.size());
    for (const SendingFile& file : list) {
        const qint64 chunk = uploadChunkSize(profile, file.file.size);
        jobs.push_back([this, alive, chunk, client, fileId = file.file.id, remoteSessionId, sessionId,
                        target]() -> QCoro::Task<bool> {
            if (!alive || !isActive(sessionId)) co_return false;
            const bool failed = co_await uploadFile(chunk, client, fileId, remoteSessionId, sessionId, target);
            co_return failed;
        });
    }
    // A pool without jobs would stay open: nothing to upload ends at once.
    auto pool = TaskPool<bool>::start(std::max(1, count), std::move(jobs));
    if (list.empty()) pool->close();
    while (true) {
        std::optional<bool> failed = co_await pool->next();
        if (!failed) break;
        if (!alive) {
            pool->stop();
            co_return;
        }
        if (*failed) hadError = true;
        if (!isActive(sessionId)) pool->stop();
    }
    if (!alive) co_return;

    const SendSessionState* after = m_state.find(sessionId);
    if (!after) co_return;
    const SessionStatus statusAtEnd = after->status;
    const qint64 endedAt = nowMillis();
    updateSession(sessionId, [endedAt](SendSessionState& s) { s.endTime = endedAt; });
    if (statusAtEnd == SessionStatus::sending) {
        const std::optional<ScreenRef> context = m_services.ui.navigatorContext();
        if (isShown(context)) {
            if (hadError) {
                const QString error = catalog().errors()->error();
                m_services.ui.showErrorSnackBar(copyAnswer ? catalog().errors()->couldNotCopy(target.alias, error)
                                                           : catalog().errors()->couldNotPaste(target.alias, error));
            } else if (!copyAnswer) {
                m_services.ui.showInfoSnackBar(catalog().notifications()->devicePasted(target.alias));
            }
        }
        removeSession(sessionId);
        m_services.networkLog.add(hadError ? QStringLiteral("[TCP] Uploading finished with errors")
                                           : QStringLiteral("[TCP] Uploading finished successfully"));
    } else {
        m_services.networkLog.add(QStringLiteral("[TCP] Uploading was canceled"));
        removeSession(sessionId);
    }
}

QCoro::Task<bool> SendSessionsNotifier::uploadFile(qint64 chunkSize, std::shared_ptr<HttpClient> client, QString fileId,
                                                   std::optional<QString> remoteSessionId, QString sessionId,
                                                   Device target)
{
    const SendSessionState* session = m_state.find(sessionId);
    const SendingFile* found = session ? session->files.find(fileId) : nullptr;
    if (!found || !found->token || !isActive(sessionId)) co_return false;
    const SendingFile file = *found;
    const std::optional<CancelToken> cancelToken = session->cancelToken;
    NetworkLogNotifier& log = m_services.networkLog;
    expectPeerFingerprint(m_services.fingerprints, target);
    log.add(QStringLiteral("[TCP] Uploading ") + file.file.fileName + QStringLiteral(" to ") + target.alias +
            QStringLiteral(", ") + target.ip);
    setFile(sessionId, fileId, FileStatus::sending);

    // A part still in memory is sent from there; its history file may still be being written.
    std::shared_ptr<QIODevice> device;
    QString source = file.path.value_or(QString());
    if (const auto body = m_memoryBodies.find({sessionId, fileId}); body != m_memoryBodies.end()) {
        auto buffer = std::make_shared<QBuffer>();
        buffer->setData(body->second);
        device = buffer;
    } else {
        device = std::make_shared<QFile>(source);
    }
    if (!cancelToken || cancelToken->isCancelled()) co_return false;

    QueryItems query;
    if (remoteSessionId) query.push_back({QStringLiteral("sessionId"), *remoteSessionId});
    query.push_back({QStringLiteral("fileId"), file.file.id});
    query.push_back({QStringLiteral("token"), *file.token});
    HttpClientRequest request;
    request.method = "POST";
    request.url = QUrl(peerUrl(ApiRoute::upload, target, query));
    request.headers.push_back({QByteArray("content-length"), QByteArray::number(file.file.size)});
    request.headers.push_back({QByteArray("content-type"), mimeTypeOf(file.file).toLatin1()});
    request.expectedFingerprint = target.fingerprint;
    request.cancel = *cancelToken;
    TransferProgressNotifier& progress = m_clipboard->progress;
    TimeSource& time = m_clipboard->time;
    auto lastReport = std::make_shared<Millis>(time.now());
    const LifetimeRef alive = m_lifetime.ref();
    // The client may report progress after the notifier (and its clock and progress) are gone.
    request.onProgress = [alive, &progress, &time, lastReport, sessionId, fileId](qint64 sent, qint64 total) {
        if (!alive || total <= 0 || time.now() - *lastReport <= Millis(249)) return;
        *lastReport = time.now();
        progress.setProgress(sessionId, fileId, static_cast<double>(sent) / static_cast<double>(total));
    };

    std::exception_ptr failure;
    if (!device->open(QIODevice::ReadOnly)) {
        failure = std::make_exception_ptr(Error(QStringLiteral("Could not open ") + source +
                                                QStringLiteral(": ") + device->errorString()));
    } else {
        request.stream = HttpBodyStream{device, file.file.size, chunkSize};
        try {
            HttpAnswer answer = co_await client->send(std::move(request));
            (void)answer;
            if (!alive) co_return false;
            progress.setProgress(sessionId, fileId, 1.0);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        if (!alive || !isActive(sessionId)) co_return false;
        const QString text = errorDescription(failure);
        log.add(QStringLiteral("[TCP] Error while uploading ") + file.file.fileName + QStringLiteral(": ") + text);
        setFile(sessionId, fileId, FileStatus::failed, text);
        co_return true;
    }
    if (!isActive(sessionId)) co_return false;
    setFile(sessionId, fileId, FileStatus::finished);
    co_return false;
}

} // namespace loomtide
