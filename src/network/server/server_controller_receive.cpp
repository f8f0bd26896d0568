/*
 * Serves the two clipboard routes and turns what a peer sends into a clipboard entry. handleCopy
 * checks permission, answers at once and leaves the sending to a deferred step. handlePaste either
 * applies inline content directly or opens a receive session and returns one token per file; the
 * uploads then fill that session, and completeReceive builds the entry when it has ended. A copy
 * id kept in the server state marks the answer to this device's own copy request, and such an
 * answer uses it as its session id. Opening and canceling a session both go through serialized, so
 * that their check and their change form one step.
 */
#include "core/clipboard/clipboard_entry_copier.h"
#include "core/clipboard/clipboard_history_notifier.h"
#include "core/model/copy_dto.h"
#include "core/model/json_codec.h"
#include "core/model/paste_request_dto.h"
#include "core/model/paste_response_dto.h"
#include "core/security/peer_fingerprint_registry.h"
#include "core/util/log.h"
#include "core/util/peer_name.h"
#include "core/util/uuid.h"
#include "i18n/locale_settings.h"
#include "i18n/text_catalog.h"
#include "network/client/peer_http_clients.h"
#include "network/http/http_client.h"
#include "network/pairing/favorites_notifier.h"
#include "network/server/server_controller.h"
#include "network/transfer/part_file_names.h"
#include "network/transfer/transfer_progress_notifier.h"
#include "network/transfer/upload_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTimer>

namespace loomtide {

namespace {

const Logger& receiveLog()
{
    static const Logger logger(QStringLiteral("Server"));
    return logger;
}

// The start of a received text file: a character cut in two by the limit is dropped, anything
// else that is not UTF-8 gives no text.
std::optional<QString> readTextStart(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.read(limit);
    // An empty result alone is no error: an empty file gives an empty text, while a failed read
    // gives none.
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError) return std::nullopt;
    // Stateful: an incomplete sequence at the end waits for more input instead of being an error.
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The target is a QString and not auto, because the decoder converts only on assignment and
    // hasError means nothing before that. If the limit cuts "é" (C3 A9) after C3, the text simply
    // ends before it; a byte such as FF sets the error.
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

} // namespace

// The peer sends the id that this device gave out when pairing, so it is looked up as the
// favorite's own id. A favorite that holds no pairId from the peer is treated as unpaired.
std::optional<FavoriteDevice> ServerController::pairedFavorite(const QString& pairId) const
{
    std::optional<FavoriteDevice> favorite = m_services.favorites.byId(pairId);
    if (!favorite || !favorite->pairId) return std::nullopt;
    return favorite;
}

QCoro::Task<HttpResponse> ServerController::handleCopy(HttpRequest& request, RouteContext /*ctx*/)
{
    const QString ip = clientIpOf(request);
    if (!m_transferLimiter.tryAcquire(ip)) co_return tooManyRequests();
    m_services.networkLog.add(QStringLiteral("[TCP] Received /COPY from ") + ip);
    const std::optional<QString> text = co_await readBodyLimited(request);
    if (!text) co_return jsonResponse(413, QStringLiteral("Request body too large"));
    std::optional<CopyDto> dto;
    // A parse error leaves dto empty, and the check after the handler turns that into the
    // malformed answer.
    try {
        dto = CopyDto::fromJson(parseJsonText(text->toUtf8(), "CopyDto"));
    } catch (const std::exception&) {
    }
    if (!dto) co_return malformed();
    const std::optional<FavoriteDevice> favorite = pairedFavorite(dto->pairId);
    if (!favorite) co_return unpaired();
    if (!favorite->allowCopy) co_return jsonResponse(403, QStringLiteral("No permission to copy"));

    // One snapshot serves both the check and the sending, so a clipboard that changes in between
    // cannot turn the 200 into an empty transfer.
    const ClipboardState clipboard = m_services.clipboard();
    // Files alone or HTML alone are nothing to answer with.
    if (!clipboard.text && !clipboard.image) co_return jsonResponse(204, QStringLiteral("Clipboard is empty"));

    // Copied out of m_services so that the deferred lambda needs no this. The other captures are
    // values too, as the locals of this coroutine do not last until the lambda runs.
    auto send = m_services.sendClipboard;
    const Device target = favorite->toDevice(ip);
    const FavoriteDevice requester = *favorite;
    const QString copyId = dto->copyId;
    afterAnswer([send, clipboard, requester, target, copyId] { return send(clipboard, requester, target, copyId); },
                QStringLiteral("Answering a copy request"));
    m_services.networkLog.add(QStringLiteral("[TCP] Allowed copy from ") + favorite->alias + QStringLiteral(", ") + ip);
    co_return jsonResponse(200);
}

QCoro::Task<HttpResponse> ServerController::handlePaste(HttpRequest& request, RouteContext /*ctx*/)
{
    const QString ip = clientIpOf(request);
    if (!m_transferLimiter.tryAcquire(ip)) co_return tooManyRequests();
    m_services.networkLog.add(QStringLiteral("[TCP] Received /PASTE from ") + ip);
    // Refused before the body is read; setPendingSession checks again under the lock.
    if (const std::optional<ServerState> state = m_access.currentOrNone(); state && state->session) co_return blocked();

    const LifetimeRef alive = m_lifetime.ref();
    std::optional<QString> text;
    try {
        // Two failures are told apart: an exception while reading gives the malformed answer, an
        // empty result means the body was over the limit.
        std::optional<QString> read = co_await readBodyText(request);
        text = std::move(read);
    } catch (const std::exception&) {
        co_return malformed();
    }
    if (!alive) co_return notAvailable();
    if (!text) co_return jsonResponse(413, QStringLiteral("Request body too large"));
    std::optional<PasteRequestDto> dto;
    try {
        dto = PasteRequestDto::fromJson(parseJsonText(text->toUtf8(), "PasteRequestDto"));
    } catch (const std::exception&) {
    }
    if (!dto) co_return malformed();

    const std::optional<ServerState> state = m_access.currentOrNone();
    const std::optional<QString> pending = state ? state->copyId : std::nullopt;
    // An empty pending id differs from any given id, so an answer nobody waits for is refused.
    // With "a" pending, "a" passes, "b" gets 403, and a request without an id goes on to the
    // allowPaste check.
    if (dto->copyId && dto->copyId != pending) co_return jsonResponse(403, QStringLiteral("No permission to copy"));
    const std::optional<FavoriteDevice> favorite = pairedFavorite(dto->pairId);
    if (!favorite) co_return unpaired();
    // A matching copy id needs no allowPaste: this device asked for the data itself.
    if (!dto->copyId && !favorite->allowPaste) co_return jsonResponse(403, QStringLiteral("No permission to paste"));

    // Only the answer to this device's own copy request takes the pending id; any other push is
    // an ordinary paste and leaves the wait for that answer alone.
    const std::optional<QString> copyId = dto->copyId;
    // Using the copy id as session id lets applyReceived and the cancel paths recognize a copy
    // answer later by comparing the two.
    const QString sessionId = copyId ? *copyId : uuidV4();
    const std::optional<ScreenRef> context = m_services.ui.navigatorContext();

    const SettingsState settings = m_services.settings();
    const QString historyDirectory = m_services.historyDirectory();
    // Taken once, so that the entry and the names of its files carry the same time.
    const QDateTime handledAt = m_services.time.wallNow();
    const std::vector<FileDescriptor> toReceive = dto->filesToReceive(settings.preserveFormatting);
    const std::optional<QString> inlineText = dto->textPreview();
    const std::optional<QString> inlineHtml = dto->htmlPreview();

    // Nothing to fetch means no session: the inline content is the whole paste.
    if (toReceive.empty()) {
        ClipboardEntry entry;
        entry.id = sessionId;
        entry.text = inlineText;
        if (settings.preserveFormatting) entry.html = inlineHtml;
        entry.timestamp = handledAt;
        entry.fingerprint = favorite->fingerprint;
        entry.alias = favorite->alias;
        entry.pasted = false;
        // Stored before the answer: a 204 tells the peer it is kept. A failure escapes (500) and
        // the clipboard is left alone.
        if (settings.saveHistory && !entry.isEmpty()) {
            co_await m_services.history.add(entry);
            if (!alive) co_return notAvailable();
        }
        const FavoriteDevice sender = *favorite;
        afterAnswer([this, entry, sender, copyId, context] { return applyPasted(entry, sender, copyId, context); },
                    QStringLiteral("Applying a paste"));
        co_return jsonResponse(204, QStringLiteral("Clipboard data received"));
    }

    ReceiveSessionState session;
    session.sessionId = sessionId;
    session.status = SessionStatus::sending;
    session.sender = favorite->toDevice(ip);
    session.destinationDirectory = historyDirectory;
    session.text = inlineText;
    // The id is kept only when there is no inline text. completeReceive relies on this: a textId
    // means the text has to be read from the received file.
    if (!inlineText) session.textId = dto->textId;
    if (settings.preserveFormatting) {
        session.html = inlineHtml;
        if (!inlineHtml) session.htmlId = dto->htmlId;
    }
    session.imageId = dto->imageId;
    session.timestamp = handledAt;
    QStringList fileNames;
    for (const FileDescriptor& descriptor : toReceive) {
        ReceivingFile file;
        file.file = descriptor;
        file.status = FileStatus::queue;
        // admitUpload demands this token and clears it on use, so each file can be uploaded once.
        file.token = uuidV4();
        if (descriptor.id == dto->imageId)
            file.desiredName = timestampedFileName(QStringLiteral("IMG"), descriptor.fileName, handledAt);
        else if (descriptor.id == dto->textId)
            file.desiredName = timestampedFileName(QStringLiteral("TXT"), descriptor.fileName, handledAt);
        else if (descriptor.id == dto->htmlId)
            file.desiredName = timestampedFileName(QStringLiteral("HTML"), descriptor.fileName, handledAt);
        else
            // Made safe here already, so a name with nothing left ("", "..") still lands inside the
            // session's folder rather than becoming a file named after it.
            file.desiredName = sessionId + QDir::separator() + safeRelativePath(descriptor.fileName);
        // Two descriptors with the same id leave one entry, the later one, and the response then
        // carries that one's token.
        session.files.insertOrAssign(descriptor.id, file);
        fileNames << descriptor.fileName;
    }

    // False covers two cases, a session that another request opened during the suspensions above
    // and a server that has stopped.
    const bool created = co_await setPendingSession(session);
    if (!alive) co_return notAvailable();
    if (!created) co_return blocked();
    touchReceiveSession(sessionId);
    m_services.networkLog.add(QStringLiteral("[TCP] Confirming upload from ") + favorite->alias + QStringLiteral(", ") +
                              ip + QStringLiteral(" of ") + fileNames.join(QStringLiteral(", ")));
    PasteResponseDto response;
    response.sessionId = sessionId;
    // The loop above gave every entry a token, and this local copy is not touched by uploads, so
    // the dereference holds.
    for (const auto& [id, file] : session.files)
        response.files.insertOrAssign(id, *file.token);
    co_return jsonResponse(200, std::nullopt, std::nullopt, response.toJson());
}

QCoro::Task<bool> ServerController::setPendingSession(ReceiveSessionState session)
{
    // serialized hands over the current session, so the test for a free place and the store cannot
    // be split by another request. A coroutine lambda reads its captures from the closure object,
    // which is why set stays a named local until the co_await has finished.
    auto set = [this, session](std::optional<ReceiveSessionState> current) -> QCoro::Task<bool> {
        if (current) co_return false;
        bool stored = false;
        m_access.update([&](std::optional<ServerState> state) {
            // A stopped server gets no session.
            if (state) {
                state->session = session;
                stored = true;
            }
            return state;
        });
        co_return stored;
    };
    const bool stored = co_await serialized(set);
    co_return stored;
}

// Called after each file that ends, but recordFileEnd passes a session only with the last one; for
// the others finished is empty and nothing happens. The entry is built from the paths of the files
// that arrived.
QCoro::Task<> ServerController::completeReceive(std::optional<ReceiveSessionState> finished)
{
    if (!finished) co_return;
    const ReceiveSessionState& session = *finished;
    const QString& directory = session.destinationDirectory;
    // Gives no path for an id that is not set, is not in the session, or belongs to a failed file,
    // since failing resets the path.
    auto pathOf = [&](const std::optional<QString>& id) -> std::optional<QString> {
        if (!id) return std::nullopt;
        const ReceivingFile* file = session.files.find(*id);
        if (!file || !file->path) return std::nullopt;
        return file->path;
    };

    ClipboardEntry entry;
    entry.id = session.sessionId;
    // If the text file failed, the entry has no text at all; there is no fallback to inline text,
    // because textId is set only when there was none.
    if (session.textId) {
        if (const std::optional<QString> path = pathOf(session.textId))
            entry.text = readTextStart(*path, kTextReadBack);
    } else {
        entry.text = session.text;
    }
    auto relative = [&](const std::optional<QString>& path) -> std::optional<QString> {
        if (!path) return std::nullopt;
        return stripDirectoryPrefix(*path, directory);
    };
    entry.textFile = relative(pathOf(session.textId));
    entry.html = session.html;
    entry.htmlFile = relative(pathOf(session.htmlId));
    entry.imageFile = relative(pathOf(session.imageId));
    for (const auto& [id, file] : session.files) {
        // What is left are plain attachments. An id that is not set equals no file id, so it
        // excludes nothing, and failed files drop out for want of a path.
        if (id == session.textId || id == session.htmlId || id == session.imageId) continue;
        if (file.path) entry.files << stripDirectoryPrefix(*file.path, directory);
    }
    entry.timestamp = session.timestamp;
    entry.fingerprint = session.sender.fingerprint;
    entry.alias = session.sender.alias;
    entry.pasted = false;

    // A history that cannot be written fails the receipt (the peer is told), but must not keep the
    // session open; the files stay where they are.
    if (m_services.settings().saveHistory && !entry.isEmpty()) {
        // The exception is carried out of the handler because finishReceiveSession has to be
        // awaited, and co_await is not allowed inside a catch.
        std::exception_ptr failure;
        try {
            co_await m_services.history.add(entry);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            co_await finishReceiveSession(session.sessionId, true);
            std::rethrow_exception(failure);
        }
    }
    // session is a reference, but capturing it by copy copies the object, so the deferred step
    // does not depend on this coroutine's frame.
    afterAnswer([this, session, entry] { return applyReceived(session, entry); },
                QStringLiteral("Applying received files"));
}

// The parameters are values on purpose: a coroutine keeps them in its own frame, whereas
// references would point into the lambda that started it.
QCoro::Task<> ServerController::applyReceived(ReceiveSessionState session, ClipboardEntry entry)
{
    const std::optional<ServerState> state = m_access.currentOrNone();
    // Decided before the first suspension, because the pending copy id may change while the
    // session is being finished.
    const bool copyAnswer = state && state->copyId == session.sessionId;
    const LifetimeRef alive = m_lifetime.ref();
    co_await finishReceiveSession(session.sessionId, true);
    if (!alive) co_return;
    const std::optional<ScreenRef> context = m_services.ui.navigatorContext();
    // The session has ended by now; without a shown screen only the step to the clipboard is left
    // out.
    if (!context || !context->isShown()) co_return;
    // A pairing request the user has not answered stays: closing it would decline it unseen.
    m_services.ui.popToFirstRoute(true);
    const QString name = peerNameForDisplay(session.sender.alias);
    const QString text =
        copyAnswer ? catalog().notifications()->deviceCopied(name) : catalog().notifications()->devicePasted(name);
    co_await m_services.entryCopier.copyEntryToClipboard(entry, *context, text);
}

QCoro::Task<> ServerController::applyPasted(ClipboardEntry entry, FavoriteDevice favorite,
                                            std::optional<QString> copyId, std::optional<ScreenRef> context)
{
    // Comes before the screen check, so the wait for a copy answer ends even when nothing can be
    // shown. Inline content has no session whose end could clear the id.
    if (copyId) clearExpectedCopyId(*copyId);
    if (!context || !context->isShown()) co_return;
    // The name the user gave the device wins over the one it reported.
    const QString name = peerNameForDisplay(favorite.editedAlias.value_or(favorite.alias));
    const QString text =
        copyId ? catalog().notifications()->deviceCopied(name) : catalog().notifications()->devicePasted(name);
    co_await m_services.entryCopier.copyEntryToClipboard(entry, *context, text);
}

// Only one id is held. A newer copy request replaces the older one, whose answer handlePaste then
// refuses with 403. A stopped server keeps no id.
void ServerController::setExpectedCopyId(const QString& copyId)
{
    m_access.update([&](std::optional<ServerState> state) {
        if (state) state->copyId = copyId;
        return state;
    });
}

void ServerController::clearExpectedCopyId(const QString& copyId)
{
    m_access.update([&](std::optional<ServerState> state) {
        // Compares first, so that a late answer does not end the wait of a newer copy request.
        if (state && state->copyId == copyId) state->copyId.reset();
        return state;
    });
}

// Ends the local session first and tells the sender afterwards in the background, so a slow or
// vanished peer does not hold up the cancel.
QCoro::Task<> ServerController::cancelReceiveSession()
{
    auto cancel =
        [this](std::optional<ReceiveSessionState> session) -> QCoro::Task<std::optional<ReceiveSessionState>> {
        if (!session) co_return std::nullopt;
        m_access.update([&](std::optional<ServerState> state) {
            if (state) {
                // If the session was the answer to a copy request, that request is over as well.
                if (state->copyId == session->sessionId) state->copyId.reset();
                // With the session gone isReceiving turns false, which stops a running saver, and
                // completeFile no longer moves anything into place.
                state->session.reset();
            }
            return state;
        });
        co_return session;
    };
    const std::optional<ReceiveSessionState> canceled = co_await serialized(cancel);
    if (!canceled) co_return;

    const Device& sender = canceled->sender;
    expectPeerFingerprint(m_services.fingerprints, sender);
    HttpClientRequest request;
    request.method = "POST";
    request.url = QUrl(peerUrl(ApiRoute::cancel, sender, {{QStringLiteral("sessionId"), canceled->sessionId}}));
    request.expectedFingerprint = sender.fingerprint;
    // The sender may be gone already; the local session ends either way.
    m_cancelNotices[canceled->sessionId];
    // The notice entry made just above exists before any suspension, so an upload that fails
    // because of this cancel finds it in answerFailedUpload and waits there. The lambda captures
    // nothing and gets everything as parameters, because its closure dies with this statement
    // while the coroutine runs on. The client is passed by reference and must outlive the request.
    startDetached(
        [](ServerController* self, LifetimeRef alive, QString sessionId, HttpClient& client,
           HttpClientRequest r) -> QCoro::Task<> {
            // A failed request is swallowed so that the waiting uploads are released either way.
            try {
                HttpAnswer answer = co_await client.send(std::move(r));
                Q_UNUSED(answer);
            } catch (const std::exception&) {
            }
            if (!alive) co_return;
            const auto notice = self->m_cancelNotices.find(sessionId);
            if (notice == self->m_cancelNotices.end()) co_return;
            // The list is moved out and its entry erased before anyone is answered, so an upload
            // that resumes meets neither a stale notice nor a list still being walked.
            const std::vector<OneShot<bool>> waiting = std::move(notice->second);
            self->m_cancelNotices.erase(notice);
            for (const OneShot<bool>& upload : waiting)
                upload.answer(true);
        }(this, m_lifetime.ref(), canceled->sessionId, m_services.cancelClient, std::move(request)),
        QStringLiteral("Telling the sender about a cancel"), receiveLog());
    stopWatchdog(canceled->sessionId);
    m_services.transferProgress.removeSession(canceled->sessionId);
}

} // namespace loomtide
