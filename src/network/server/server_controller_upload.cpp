/*
 * Takes in the files of an open receive session and handles a peer's cancel. For each upload
 * admitUpload checks the request and reserves a path, the body is streamed to a temporary file,
 * and completeFile or failFile records the result. Both go through recordFileEnd, which closes the
 * session with its last file and hands it on to completeReceive. The decisions about the session
 * run inside serialized, while the streaming runs outside it; that is why the session is checked
 * again once the bytes are there.
 */
#include "core/util/log.h"
#include "network/server/server_controller.h"
#include "network/transfer/file_saver.h"
#include "network/transfer/transfer_errors.h"
#include "network/transfer/transfer_progress_notifier.h"
#include "network/transfer/upload_paths.h"

#include <QSet>

namespace loomtide {

namespace {

const Logger& uploadLog()
{
    static const Logger logger(QStringLiteral("Server"));
    return logger;
}

// Marks refusals that concern the session as a whole; a wrong file or token has a code of its own.
const QString kSessionInvalid = QStringLiteral("SESSION_INVALID");

// Leaves failedFile empty, by which handleUpload tells a plain refusal from a file that was
// admitted and then failed.
UploadAdmission refused(int status, const QString& message, const QString& code)
{
    UploadAdmission admission;
    admission.error = ServerError{status, message, code};
    return admission;
}

HttpResponse noPermission()
{
    return jsonResponse(403, QStringLiteral("No permission"));
}

// Names the states that are over, so queued and sending files count as outstanding, and so would a
// status added later.
bool isOutstanding(FileStatus status)
{
    return status != FileStatus::finished && status != FileStatus::skipped && status != FileStatus::failed;
}

} // namespace

void ServerController::deleteLeftoverUploads()
{
    if (!m_services.historyDirectory) return;
    // The qualifier is needed: inside the class the bare name finds this member, which takes no
    // arguments, and hides the free function.
    const int deleted = loomtide::deleteLeftoverUploads(m_services.historyDirectory());
    if (deleted > 0) uploadLog().info(QStringLiteral("Deleted %1 unfinished upload files").arg(deleted));
}

// Turns false when the session is canceled, replaced by another or ended. handleUpload polls it
// while saving, which is how a cancel reaches a running upload.
bool ServerController::isReceiving(const QString& sessionId) const
{
    const std::optional<ServerState> state = m_access.currentOrNone();
    return state && state->session && state->session->sessionId == sessionId &&
           state->session->status == SessionStatus::sending;
}

// Checks the session first and the file last, then reserves the destination. All of it is one
// serialized step, so two requests with the same token cannot both get in.
QCoro::Task<UploadAdmission> ServerController::admitUpload(QString fileId, QString clientIp, QString sessionId,
                                                           QString token)
{
    auto check = [this, fileId, clientIp, sessionId,
                  token](std::optional<ReceiveSessionState> session) -> QCoro::Task<UploadAdmission> {
        if (!session) co_return refused(409, QStringLiteral("No session"), kSessionInvalid);
        if (session->sender.ip != clientIp)
            co_return refused(403, QStringLiteral("Invalid IP address: ") + clientIp, kSessionInvalid);
        if (session->status != SessionStatus::sending)
            co_return refused(409, QStringLiteral("Recipient is in wrong state"), kSessionInvalid);
        if (session->sessionId != sessionId)
            co_return refused(403, QStringLiteral("Invalid session id"), kSessionInvalid);
        ReceivingFile* file = session->files.find(fileId);
        // A spent token is empty and equals nothing, so a second upload of the same file is
        // refused here.
        if (!file || file->token != token)
            co_return refused(403, QStringLiteral("Invalid token"), QStringLiteral("TOKEN_INVALID"));

        // Files still being written exist only under temporary names, so the disk does not show
        // which destinations are taken. If two files are both to be called a.txt, the second must
        // see the path given to the first.
        QSet<QString> reserved;
        for (const auto& [id, other] : session->files)
            if (other.path) reserved.insert(*other.path);
        QString destination;
        try {
            destination = uniqueDestinationPath(file->desiredName.value_or(file->file.fileName),
                                                session->destinationDirectory, reserved);
        } catch (const std::exception& e) {
            // No place for it (a file where a folder is needed, a full folder): this file failed,
            // and the session must still end with its others.
            const ErrorCodeMessage failure = toErrorCodeMessage(e);
            // file points into *session, so the copy passed to recordFileEnd below already
            // contains these changes. If this was the last outstanding file, the session ends here
            // without a byte having been read.
            file->status = FileStatus::failed;
            file->token.reset();
            file->path.reset();
            file->errorMessage = failure.message;
            UploadAdmission admission;
            admission.error = ServerError{500, failure.message, failure.code};
            admission.sessionId = sessionId;
            admission.file = *file;
            admission.directory = session->destinationDirectory;
            admission.failedFile = recordFileEnd(*session);
            co_return admission;
        }

        // Status, spent token and reserved path are stored together before any data is read; the
        // next admission depends on all three.
        file->status = FileStatus::sending;
        file->token.reset();
        file->path = destination;
        // Set by the first admitted file only, so it marks the start of the whole session.
        if (!session->startTime) session->startTime = m_services.time.wallNow().toMSecsSinceEpoch();
        const ReceivingFile admitted = *file;
        const ReceiveSessionState stored = *session;
        // A server stopped meanwhile stores nothing. The admission is still returned, but
        // isReceiving is then false and the saver is told to stop.
        m_access.update([&](std::optional<ServerState> state) {
            if (state) state->session = stored;
            return state;
        });
        touchReceiveSession(sessionId);
        UploadAdmission admission;
        admission.sessionId = sessionId;
        admission.file = admitted;
        admission.destination = destination;
        admission.directory = session->destinationDirectory;
        co_return admission;
    };
    UploadAdmission admission = co_await serialized(check);
    co_return admission;
}

// Writes the whole session back, so it must be called inside serialized with the session handed
// over there; an older copy would undo what other files have recorded. With one file finished, one
// failed and one sending the session stays open; when the third finishes, the status becomes
// finishedWithErrors.
FileOutcome ServerController::recordFileEnd(ReceiveSessionState session)
{
    FileOutcome outcome;
    bool outstanding = false;
    bool failed = false;
    for (const auto& [id, file] : session.files) {
        outstanding = outstanding || isOutstanding(file.status);
        failed = failed || file.status == FileStatus::failed;
    }
    // finishedSession is filled only when nothing is outstanding, and completeReceive does nothing
    // without it. So the history entry is built at the end and not per file.
    if (!outstanding) {
        session.status = failed ? SessionStatus::finishedWithErrors : SessionStatus::finished;
        session.endTime = m_services.time.wallNow().toMSecsSinceEpoch();
        outcome.finishedSession = session;
    }
    m_access.update([&](std::optional<ServerState> state) {
        if (state) state->session = session;
        return state;
    });
    return outcome;
}

QCoro::Task<FileOutcome> ServerController::completeFile(QString destination, QString fileId, QString sessionId,
                                                        QString temporaryPath)
{
    auto complete = [this, destination, fileId, sessionId,
                     temporaryPath](std::optional<ReceiveSessionState> session) -> QCoro::Task<FileOutcome> {
        ReceivingFile* file = nullptr;
        if (session && session->sessionId == sessionId && session->status == SessionStatus::sending)
            file = session->files.find(fileId);
        // The session may have been canceled, replaced or ended while the bytes came in. Throwing
        // before the move leaves the destination untouched.
        if (!file) throw SaveCanceledException();
        // A cancel also runs through serialized and cannot slip in between the check and the move.
        // If the move throws, the file is not yet marked finished and failFile can record it.
        moveIntoPlace(destination, temporaryPath);
        file->status = FileStatus::finished;
        file->path = destination;
        file->errorMessage.reset();
        co_return recordFileEnd(*session);
    };
    FileOutcome outcome = co_await serialized(complete);
    co_return outcome;
}

QCoro::Task<FileOutcome> ServerController::failFile(QString message, QString fileId, QString sessionId)
{
    auto fail = [this, message, fileId,
                 sessionId](std::optional<ReceiveSessionState> session) -> QCoro::Task<FileOutcome> {
        ReceivingFile* file = nullptr;
        if (session && session->sessionId == sessionId && session->status == SessionStatus::sending)
            file = session->files.find(fileId);
        // Without the session there is nothing to record. finishedSession stays empty, so
        // completeReceive has no effect afterwards.
        if (!file) {
            FileOutcome unchanged;
            unchanged.error = ServerError{500, QStringLiteral("Server is in invalid state"), kSessionInvalid};
            co_return unchanged;
        }
        file->status = FileStatus::failed;
        // Gives the reserved path free and keeps completeReceive from listing a file that does not
        // exist.
        file->path.reset();
        file->errorMessage = message;
        co_return recordFileEnd(*session);
    };
    FileOutcome outcome = co_await serialized(fail);
    co_return outcome;
}

QCoro::Task<HttpResponse> ServerController::handleUpload(HttpRequest& request, RouteContext /*ctx*/)
{
    const QString ip = clientIpOf(request);
    m_services.networkLog.add(QStringLiteral("[TCP] Received /UPLOAD from ") + ip);
    const std::optional<QString> fileId = request.queryValue(QStringLiteral("fileId"));
    const std::optional<QString> token = request.queryValue(QStringLiteral("token"));
    const std::optional<QString> sessionId = request.queryValue(QStringLiteral("sessionId"));
    if (!fileId || !token || !sessionId)
        co_return jsonResponse(400, QStringLiteral("Missing parameters"), QStringLiteral("BAD_REQUEST"));

    const LifetimeRef alive = m_lifetime.ref();
    const UploadAdmission admission = co_await admitUpload(*fileId, ip, *sessionId, *token);
    if (!alive) co_return notAvailable();
    // The file was accepted but no destination could be made for it. It takes the route of a
    // failed upload, since the session may have ended with it and must still be completed.
    if (admission.error && admission.failedFile) {
        // Named first: g++ 12 miscompiles a braced temporary inside a co_await expression.
        ErrorCodeMessage failure;
        failure.code = admission.error->code;
        failure.message = admission.error->message;
        HttpResponse answer = co_await answerFailedUpload(*admission.failedFile, failure, admission.file.file.fileName,
                                                          *sessionId, admission.directory, alive);
        co_return answer;
    }
    if (admission.error)
        co_return jsonResponse(admission.error->status, admission.error->message, admission.error->code);

    const FileDescriptor& descriptor = admission.file.file;
    const QString id = *fileId;
    const QString session = *sessionId;
    const qint64 size = descriptor.size;
    // The bytes go to a temporary name first, so a partial file never stands at the destination.
    const QString temporary = temporaryUploadPath(admission.destination, session);

    // Once past the try block exactly one of these two is set, and it decides between the success
    // and the failure path below.
    std::optional<ErrorCodeMessage> failure;
    std::optional<FileOutcome> completed;
    try {
        m_services.networkLog.add(QStringLiteral("[TCP] Saving ") + descriptor.fileName + QStringLiteral(" to ") +
                                  temporary);
        // The saver may still call these after the controller is gone: it then stops.
        auto isCancelled = [this, alive, session] { return !alive || !isReceiving(session); };
        TransferProgressNotifier* progress = &m_services.transferProgress;
        // alive is tested before this or progress is used, as both belong to the controller.
        auto onProgress = [this, alive, progress, session, id, size](qint64 bytes) {
            if (!alive) return;
            touchReceiveSession(session);
            // 512 of 2048 bytes give 0.25. An empty file is skipped to avoid dividing by zero and
            // gets its 1.0 after completion.
            if (size != 0) progress->setProgress(session, id, static_cast<double>(bytes) / static_cast<double>(size));
        };
        FileSaver::ReadChunk stream = [&request] { return request.readBlock(); };
        FileSaver saver(m_services.time);
        const qint64 written = co_await saver.saveStream(temporary, isCancelled, onProgress, stream, size);
        if (!alive) {
            deleteIfExists(temporary);
            co_return notAvailable();
        }
        // A body that ends early, say 60 of 100 bytes, is treated like any other save error and
        // never reaches completeFile.
        if (written != size)
            throw TransferException(QStringLiteral("SIZE_MISMATCH"),
                                    QStringLiteral("Size mismatch: expected %1, got %2").arg(size).arg(written));
        FileOutcome outcome = co_await completeFile(admission.destination, id, session, temporary);
        completed = std::move(outcome);
    } catch (const std::exception& e) {
        // Only noted here, because failFile has to be awaited and co_await is not allowed inside a
        // handler.
        failure = toErrorCodeMessage(e);
    }
    if (!alive) {
        // A completed file has already been moved into place and stays; otherwise the partial one
        // is removed, which needs no member of the controller.
        if (!completed) deleteIfExists(temporary);
        co_return notAvailable();
    }

    if (completed) {
        m_services.networkLog.add(QStringLiteral("[TCP] ") + descriptor.fileName + QStringLiteral(" saved"));
        m_services.transferProgress.setProgress(session, id, 1.0);
        // The file is in place; a receipt whose history entry could not be stored is not one.
        std::optional<ErrorCodeMessage> unstored;
        try {
            // Returns at once unless this was the last file of the session.
            co_await completeReceive(completed->finishedSession);
        } catch (const std::exception& e) {
            unstored = toErrorCodeMessage(e);
        }
        if (!alive) co_return notAvailable();
        if (unstored) {
            m_services.networkLog.add(QStringLiteral("[TCP] Failed to save file ") + admission.destination +
                                      QStringLiteral(": ") + unstored->message);
            // The file stays where it is, but the peer gets an error, as the entry that would list
            // it was not stored.
            co_return jsonResponse(500, relativeToDirectory(unstored->message, admission.directory), unstored->code);
        }
        co_return jsonResponse(200);
    }

    deleteIfExists(temporary);
    const FileOutcome outcome = co_await failFile(failure->message, id, session);
    if (!alive) co_return notAvailable();
    HttpResponse answer =
        co_await answerFailedUpload(outcome, *failure, descriptor.fileName, session, admission.directory, alive);
    co_return answer;
}

// Ends the session if this was its last file, then answers 500. A history error at this point is
// only logged, because the peer is being told of a failure anyway.
QCoro::Task<HttpResponse> ServerController::answerFailedUpload(FileOutcome outcome, ErrorCodeMessage failure,
                                                               QString fileName, QString sessionId, QString directory,
                                                               LifetimeRef alive)
{
    // The log keeps the whole path; the peer learns only where under the history folder.
    m_services.networkLog.add(QStringLiteral("[TCP] Failed to save file ") + fileName + QStringLiteral(": ") +
                              failure.message);
    try {
        co_await completeReceive(outcome.finishedSession);
    } catch (const std::exception& e) {
        uploadLog().warning(QStringLiteral("Could not finish the receive session"), errorText(e));
    }
    if (!alive) co_return notAvailable();
    // An entry means this device canceled the session and its notice to the sender is still under
    // way. The answer waits for that, so the sender does not take the cancel for a plain upload
    // error. The iterator is not used after the wait, because the entry is erased before the
    // channel is answered.
    if (const auto notice = m_cancelNotices.find(sessionId); notice != m_cancelNotices.end()) {
        const OneShot<bool> told;
        notice->second.push_back(told);
        const bool done = co_await told.wait();
        Q_UNUSED(done);
    }
    co_return jsonResponse(500, relativeToDirectory(failure.message, directory), failure.code);
}

// An empty result means there is no receive session, and the caller may look elsewhere. A response
// is final, either 403 or 200.
QCoro::Task<std::optional<HttpResponse>> ServerController::cancelIncoming(QString clientIp,
                                                                          std::optional<QString> sessionId)
{
    auto cancel = [this, clientIp,
                   sessionId](std::optional<ReceiveSessionState> session) -> QCoro::Task<std::optional<HttpResponse>> {
        if (!session) co_return std::nullopt;
        if (session->sender.ip != clientIp) co_return noPermission();
        // A missing session id differs from every real one, so a cancel without it is refused.
        if (sessionId != session->sessionId) co_return noPermission();
        if (session->status != SessionStatus::sending) co_return noPermission();
        // A copy answer awaited from another device stays expected.
        m_access.update([&](std::optional<ServerState> state) {
            if (state) {
                // Removing the session is also what stops a running upload, through isReceiving.
                state->session.reset();
                if (state->copyId == session->sessionId) state->copyId.reset();
            }
            return state;
        });
        stopWatchdog(session->sessionId);
        m_services.transferProgress.removeSession(session->sessionId);
        co_return jsonResponse(200);
    };
    std::optional<HttpResponse> answer = co_await serialized(cancel);
    co_return answer;
}

QCoro::Task<HttpResponse> ServerController::handleCancel(HttpRequest& request, RouteContext /*ctx*/)
{
    const QString ip = clientIpOf(request);
    m_services.networkLog.add(QStringLiteral("[TCP] Received /CANCEL from ") + ip);
    const std::optional<QString> sessionId = request.queryValue(QStringLiteral("sessionId"));
    std::optional<HttpResponse> answer = co_await cancelIncoming(ip, sessionId);
    if (answer) co_return std::move(*answer);
    // Reached only when no receive session was open, so the id can only mean something this device
    // is sending. The canceler may be unset and is tested before the call.
    if (sessionId && m_sendSessionCanceler && m_sendSessionCanceler(*sessionId, ip)) co_return jsonResponse(200);
    co_return noPermission();
}

} // namespace loomtide
