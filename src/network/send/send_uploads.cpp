// The uploads of a push: one job per file on a task pool, each streaming its part to the receiver.
#include "network/send/send_sessions_notifier.h"

#include "core/model/file_type.h"
#include "core/security/peer_fingerprint_registry.h"
#include "core/util/peer_name.h"
#include "core/util/task_pool.h"
#include "i18n/locale_settings.h"
#include "i18n/text_catalog.h"
#include "network/client/peer_http_clients.h"
#include "network/http/http_client.h"
#include "network/send/peer_requests.h"
#include "network/send/upload_plan.h"
#include "network/transfer/transfer_progress_notifier.h"

#include <QBuffer>
#include <QFile>

namespace loomtide {

namespace {
// A file's progress is reported at most about four times a second (a report every frame would
// redraw the rings for nothing).
constexpr Millis kProgressReportInterval{249};
} // namespace

// Collects the files that carry a token, runs one uploadFile job for each on the pool, then waits
// for the results one at a time. A job gives true only for a real failure; a canceled or skipped
// file gives false, so a cancel does not count as an error. Every wait may outlive the notifier or
// the session, which is why both are looked up again after it.
QCoro::Task<> SendSessionsNotifier::uploadFiles(QString sessionId, std::shared_ptr<HttpClient> client, Device target,
                                                OrderedMap<QString, SendingFile> files, bool copyAnswer)
{
    // Needs the clipboard services to be set: the optional is dereferenced here without a check.
    SendClipboardServices& services = *m_clipboard;
    bool hadError = false;
    const SendSessionState* session = state().find(sessionId);
    const std::optional<QString> remoteSessionId = session ? session->remoteSessionId : std::nullopt;
    std::vector<SendingFile> list;
    // Files without a token are left out and keep the status they had. With three files of which
    // two have tokens, the list and the job count are both 2.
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
            // A job may start long after it was queued, so one whose session ended in the meantime
            // gives up before sending anything. The lifetime is tested first because isActive is a
            // member call.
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
            // The notifier is gone here, so only locals such as the pool may be touched before
            // returning.
            pool->stop();
            co_return;
        }
        if (*failed) hadError = true;
        // Stopping does not leave the loop: results are still taken until next() gives nothing.
        if (!isActive(sessionId)) pool->stop();
    }
    if (!alive) co_return;

    const SendSessionState* after = state().find(sessionId);
    // A session removed during the uploads ends here, with no message and no log line.
    if (!after) co_return;
    // Copied before updateSession, because each change makes a new map and the pointer must not be
    // used after it.
    const SessionStatus statusAtEnd = after->status;
    const qint64 endedAt = nowMillis();
    updateSession(sessionId, [endedAt](SendSessionState& s) { s.endTime = endedAt; });
    // The user is told the outcome only if the session is still sending; any other status takes
    // the canceled branch. When answering a copy request, errors are shown but success stays
    // silent.
    if (statusAtEnd == SessionStatus::sending) {
        const std::optional<ScreenRef> context = m_services.ui.navigatorContext();
        if (isShown(context)) {
            const QString name = peerNameForDisplay(target.alias);
            if (hadError) {
                const QString error = catalog().errors()->error();
                m_services.ui.showErrorSnackBar(copyAnswer ? catalog().errors()->couldNotCopy(name, error)
                                                           : catalog().errors()->couldNotPaste(name, error));
            } else if (!copyAnswer) {
                m_services.ui.showInfoSnackBar(catalog().notifications()->devicePasted(name));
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

// Sends one file as a streamed POST and records its status on the way: sending, then finished or
// failed. Gives true only when the upload failed while the session was still active.
QCoro::Task<bool> SendSessionsNotifier::uploadFile(qint64 chunkSize, std::shared_ptr<HttpClient> client, QString fileId,
                                                   std::optional<QString> remoteSessionId, QString sessionId,
                                                   Device target)
{
    const SendSessionState* session = state().find(sessionId);
    const SendingFile* found = session ? session->files.find(fileId) : nullptr;
    if (!found || !found->token || !isActive(sessionId)) co_return false;
    // The file and the cancel token are copied because setFile below replaces the state map, and
    // the pointers into it must not be relied on across that or the later wait.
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
    // The memory body wins over the path. The buffer holds its own QByteArray, so the upload does
    // not depend on the map entry staying in place.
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
    // The same size is given to the body stream below, so the announced length and the streamed
    // length agree.
    request.headers.push_back({QByteArray("content-length"), QByteArray::number(file.file.size)});
    request.headers.push_back({QByteArray("content-type"), mimeTypeOf(file.file.fileName).toLatin1()});
    request.expectedFingerprint = target.fingerprint;
    request.cancel = *cancelToken;
    TransferProgressNotifier& progress = m_clipboard->progress;
    TimeSource& time = m_clipboard->time;
    // Starts at the current time, so the first report also waits for a full interval. It is shared
    // because the callback keeps using it between calls.
    auto lastReport = std::make_shared<Millis>(time.now());
    const LifetimeRef alive = m_lifetime.ref();
    // The client may report progress after the notifier (and its clock and progress) are gone.
    request.onProgress = [alive, &progress, &time, lastReport, sessionId, fileId](qint64 sent, qint64 total) {
        // The lifetime is tested before the clock is read, since that reference may dangle
        // afterwards. An unknown or zero total is dropped, which also avoids dividing by zero.
        // With the interval at 249, a report 249 after the last is skipped and one 250 after it
        // passes.
        if (!alive || total <= 0 || time.now() - *lastReport <= kProgressReportInterval) return;
        *lastReport = time.now();
        // Cast to double first, as integer division would give 0 until the end: 512 of 2048 bytes
        // gives 0.25.
        progress.setProgress(sessionId, fileId, static_cast<double>(sent) / static_cast<double>(total));
    };

    // Holds a failed open or a failed send, so both are handled in one place below.
    std::exception_ptr failure;
    if (!device->open(QIODevice::ReadOnly)) {
        failure = std::make_exception_ptr(
            Error(QStringLiteral("Could not open ") + source + QStringLiteral(": ") + device->errorString()));
    } else {
        request.stream = HttpBodyStream{device, file.file.size, chunkSize};
        try {
            HttpAnswer answer = co_await client->send(std::move(request));
            (void)answer;
            if (!alive) co_return false;
            // The throttle may have swallowed the last report, so completion is set explicitly.
            progress.setProgress(sessionId, fileId, 1.0);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        // An error after a cancel or after the notifier's end is expected, so it is neither logged
        // nor counted as a failure.
        if (!alive || !isActive(sessionId)) co_return false;
        const QString text = describeFailure(failure);
        log.add(QStringLiteral("[TCP] Error while uploading ") + file.file.fileName + QStringLiteral(": ") + text);
        setFile(sessionId, fileId, FileStatus::failed, text);
        co_return true;
    }
    // The session may have been canceled while the answer was on its way; the file is then not
    // marked finished.
    if (!isActive(sessionId)) co_return false;
    setFile(sessionId, fileId, FileStatus::finished);
    co_return false;
}

} // namespace loomtide
