/*
 * Sends HTTPS requests as coroutines, one TLS connection per request, with a bounded number of
 * connections per host and port. A send takes a slot, connects, has the certificate checked,
 * writes the head and body within a byte window, then feeds received bytes to the answer parser
 * until the message is complete. Socket signals, timers and cancellation do not end a request
 * themselves: they record state and wake the coroutine, which tests that state and returns or
 * throws. Slot counts and the set of running requests live in an object that the client and its
 * exchanges share, so a request can still finish tidily after the client is gone.
 */
#include "network/http/http_client.h"

#include "core/model/json_parse.h"
#include "core/security/security_context.h"
#include "network/http/socket_memory.h"

#include <QPointer>
#include <QSslSocket>
#include <deque>
#include <limits>
#include <map>
#include <set>

namespace loomtide {

namespace {
// Bytes handed to the socket ahead of what the peer took: enough to keep the link busy, small
// enough that a stalled peer costs little memory.
constexpr qint64 kSendWindow = 512 * 1024;
} // namespace

class HttpExchange;

// Held through shared_ptr by the client and by each exchange. The TimeSource is only a reference,
// so it has to outlive them all.
class HttpClientShared {
public:
    HttpClientShared(HttpClientOptions o, QSslConfiguration t, CertificateCheck c, TimeSource& time)
        : options(std::move(o)), tls(std::move(t)), check(std::move(c)), time(time)
    {}

    // A request queued for a slot. At most one of granted and cancelled becomes true, because
    // whichever side acts second sees the other's flag and leaves the handle alone; so the
    // coroutine is resumed once.
    struct SlotWaiter {
        std::coroutine_handle<> handle;
        bool granted = false;
        bool cancelled = false;
    };
    struct Host {
        // Slots taken, counted from the grant, so a waiter that was granted a slot but has not
        // resumed yet is included.
        int active = 0;
        std::deque<std::shared_ptr<SlotWaiter>> queue;
    };

    // Gives a slot back and hands it straight to the first waiter that is not cancelled. With a
    // limit of 6 and one waiter, active goes 6, 5, 6 within this call, so a newcomer in
    // acquireSlot() still finds the host full and cannot overtake the queue.
    void release(const QString& key)
    {
        Host& host = hosts[key];
        --host.active;
        while (!host.queue.empty()) {
            auto next = host.queue.front();
            host.queue.pop_front();
            // A cancelled waiter was already resumed by its cancel handler; its handle may be
            // stale by now and must not be used again.
            if (next->cancelled) continue;
            next->granted = true;
            ++host.active;
            resumeLater(next->handle);
            break;
        }
        // Idle hosts are dropped so the map does not grow with each host ever contacted. The
        // reference host is dead after this line.
        if (host.active == 0 && host.queue.empty()) hosts.erase(key);
    }

    HttpClientOptions options;
    QSslConfiguration tls;
    CertificateCheck check;
    TimeSource& time;
    std::map<QString, Host> hosts;
    // owner_less orders by control block, which stays the same after an exchange expires, so the
    // set keeps its order and an entry can still be found and erased.
    std::set<std::weak_ptr<HttpExchange>, std::owner_less<std::weak_ptr<HttpExchange>>> exchanges;
};

// One request on its own TLS connection.
class HttpExchange : public std::enable_shared_from_this<HttpExchange> {
public:
    // The parser's set-up reads m_request.method, since the parameter was moved from; m_request
    // must therefore stay declared before m_answerFront. For HEAD the parser must not wait for a
    // body that the headers may announce.
    HttpExchange(std::shared_ptr<HttpClientShared> shared, HttpClientRequest request)
        : m_shared(std::move(shared)), m_request(std::move(request)),
          m_answerFront(m_request.method == "HEAD", kMaxAnswerBodyBytes)
    {
        m_host = m_request.url.host();
        m_port = static_cast<quint16>(m_request.url.port(443));
    }

    ~HttpExchange()
    {
        m_deadline.cancel();
        if (m_socket) {
            m_socket->abort();
            // The last reference can be the one a socket handler locked, so this may run inside a
            // signal of that very socket; deleting it directly would pull it away under its own
            // call.
            m_socket->deleteLater();
        }
    }

    // Ends the exchange from outside the coroutine. The first failure wins, so a later time-out or
    // client shutdown does not replace the real cause.
    void abort(HttpErrorKind kind, const QString& message)
    {
        if (m_failure) return;
        // Recorded before the socket is aborted, because the abort can emit signals at once and
        // their handlers must already find the failure set.
        m_failure.emplace(kind, message);
        if (m_socket) m_socket->abort();
        wake();
    }

    QCoro::Task<HttpAnswer> run()
    {
        // Keeps the exchange alive across the suspensions below, since timers and socket handlers
        // hold it only weakly.
        auto self = shared_from_this();
        // The signal connections made later see only later cancellations, so a token that is
        // already cancelled has to be asked directly.
        checkCancelled();
        // Built before a slot is taken: an unusable URL then fails without waiting in the queue or
        // blocking others. It also sets m_bodyTotal for the progress reports.
        const QByteArray head = requestHead();
        m_shared->exchanges.insert(weak_from_this());

        const QString hostKey = m_host.toLower() + QLatin1Char(':') + QString::number(m_port);
        co_await acquireSlot(hostKey);
        // Created only once the slot is held, and gives it back on return, on a throw, or when the
        // coroutine frame is destroyed. A wait that was cancelled throws before this point and so
        // releases nothing.
        struct SlotRelease {
            std::shared_ptr<HttpClientShared> shared;
            QString key;
            ~SlotRelease() { shared->release(key); }
        } slotRelease{m_shared, hostKey};
        // A cancellation between the grant and the resumption is ignored by the queue's handler,
        // so it is caught here.
        checkCancelled();

        connectSocket();
        if (m_shared->options.connectTimeout)
            arm(*m_shared->options.connectTimeout, HttpErrorKind::connectionTimeout,
                QStringLiteral("Connection timed out"));
        // The flag is tested before each wait: wake() does nothing when no coroutine waits, so an
        // event that came earlier is visible only in the flags.
        while (!m_encrypted) {
            throwIfFailed();
            co_await waitForEvent();
        }
        disarm();

        // The request goes out only now, after the certificate was accepted.
        m_socket->write(head);
        // This limits silence, not the whole upload: encryptedBytesWritten and received bytes both
        // move m_lastActivity forward.
        if (m_shared->options.sendTimeout)
            arm(*m_shared->options.sendTimeout, HttpErrorKind::sendTimeout, QStringLiteral("Sending timed out"));
        // Sends until the body is flushed or an answer begins. A server may answer early, for
        // instance to refuse an upload, and the rest of the body is then not sent. Reading comes
        // before the failure test so that an answer that arrived together with the close is still
        // used.
        while (!m_answerStarted) {
            readIncoming();
            if (m_answerStarted) break;
            throwIfFailed();
            if (!fillSendWindow()) break;
            co_await waitForEvent();
        }
        disarm();

        // Chooses one limit for the rest of the exchange. As a deadline, receiveTimeout counts
        // from here whatever arrives; otherwise idleTimeout applies if the head came during
        // sending, else receiveTimeout as a limit on silence. A head that arrives later in the
        // loop keeps the limit chosen here.
        if (m_shared->options.receiveTimeoutIsDeadline && m_shared->options.receiveTimeout) {
            arm(*m_shared->options.receiveTimeout, HttpErrorKind::receiveTimeout, QStringLiteral("Receiving timed out"),
                true);
        } else if (m_answerFront.headComplete()) {
            arm(m_shared->options.idleTimeout, HttpErrorKind::receiveTimeout, QStringLiteral("Receiving timed out"));
        } else if (m_shared->options.receiveTimeout) {
            arm(*m_shared->options.receiveTimeout, HttpErrorKind::receiveTimeout,
                QStringLiteral("Receiving timed out"));
        }
        while (!m_answerFront.messageDone()) {
            // Only m_failure is tested here, not the closed connection as in throwIfFailed(): the
            // socket may still hold the last bytes of the answer, and they must be read first.
            if (m_failure) throw HttpRequestError(m_failure->first, m_failure->second);
            readIncoming();
            if (m_answerFront.messageDone()) break;
            if (m_badAnswer) throw HttpRequestError(HttpErrorKind::badAnswer, *m_badAnswer);
            // A close is the normal end of a body without a declared length. finish() tells the
            // parser that no more input comes, and drainFront() then finds the message either
            // complete or cut short.
            if (m_peerClosed) {
                m_answerFront.finish();
                drainFront();
                if (m_answerFront.messageDone()) break;
                if (m_badAnswer) throw HttpRequestError(HttpErrorKind::badAnswer, *m_badAnswer);
                throw HttpRequestError(HttpErrorKind::connectionError,
                                       m_answerFront.headComplete()
                                           ? QStringLiteral("Connection closed during the answer")
                                           : QStringLiteral("Connection closed before an answer"));
            }
            throwIfFailed();
            co_await waitForEvent();
        }
        disarm();
        // The connection serves one request, so whatever is still unsent or unread is dropped.
        if (m_socket) m_socket->abort();
        // Needed again after the loop: a compressed answer without body bytes is complete as soon
        // as its head is parsed, so the loop ends, or is never entered, with m_badAnswer set.
        if (m_badAnswer) throw HttpRequestError(HttpErrorKind::badAnswer, *m_badAnswer);

        HttpAnswer answer;
        answer.status = m_answerFront.head().status;
        answer.headers = m_answerFront.head().headers;
        answer.body = m_answerFront.body();
        answer.peerFingerprint = m_observed;
        const auto contentType = answer.header("Content-Type");
        // Only the part before the first semicolon counts, so "application/json; charset=utf-8" is
        // decoded as well.
        if (contentType &&
            contentType->split(';').first().trimmed().compare("application/json", Qt::CaseInsensitive) == 0) {
            // An answer nested past the bound is left undecoded, as one that is not JSON.
            answer.json =
                parseJson(std::string_view(answer.body.constData(), static_cast<std::size_t>(answer.body.size())));
        }
        // 204 is returned, while 304 is thrown with the whole answer inside, so the caller can
        // still read its headers and body.
        if (answer.status < 200 || answer.status > 299)
            throw HttpRequestError(HttpErrorKind::status,
                                   QStringLiteral("HTTP error ") + QString::number(answer.status), std::move(answer));
        co_return answer;
    }

private:
    // Always suspends and has room for one handle, so the state must be tested before awaiting and
    // only the one coroutine in run() may wait on it.
    struct WaitAwaiter {
        HttpExchange& exchange;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { exchange.m_waiter = handle; }
        void await_resume() const noexcept {}
    };
    WaitAwaiter waitForEvent() { return WaitAwaiter{*this}; }

    void wake()
    {
        // Taking the handle out means that several signals before the coroutine runs again resume
        // it once.
        if (auto waiter = std::exchange(m_waiter, nullptr)) resumeLater(waiter);
    }

    void checkCancelled()
    {
        if (m_request.cancel && m_request.cancel->isCancelled())
            throw HttpRequestError(HttpErrorKind::cancelled, QStringLiteral("Request cancelled"));
    }

    // A recorded failure goes before a plain close, as it names the cause. A close after the head
    // is not an error yet; the receive loop decides whether the body was complete.
    void throwIfFailed()
    {
        if (m_failure) throw HttpRequestError(m_failure->first, m_failure->second);
        if (m_peerClosed && !m_answerFront.headComplete())
            throw HttpRequestError(HttpErrorKind::connectionError,
                                   m_socketError.isEmpty() ? QStringLiteral("Connection closed before an answer")
                                                           : QStringLiteral("Connection failed: ") + m_socketError);
    }

    // Either returns with a slot counted in active or throws without one. The key is a reference
    // to a local of run(), which stays in its frame during the wait.
    QCoro::Task<> acquireSlot(const QString& key)
    {
        // Not used after the suspension below, since release() may erase the entry in the
        // meantime.
        auto& host = m_shared->hosts[key];
        if (host.active < m_shared->options.maxConnectionsPerHost) {
            ++host.active;
            co_return;
        }
        auto waiter = std::make_shared<HttpClientShared::SlotWaiter>();
        host.queue.push_back(waiter);
        QMetaObject::Connection onCancel;
        if (m_request.cancel) {
            onCancel = QObject::connect(static_cast<CancelTokenState*>(m_request.cancel->notifier()),
                                        &CancelTokenState::cancelledSignal, m_request.cancel->notifier(), [waiter] {
                                            // Once granted, the slot belongs to this waiter and
                                            // must reach the code that gives it back, so the
                                            // cancellation is left to run().
                                            if (waiter->granted || waiter->cancelled) return;
                                            waiter->cancelled = true;
                                            resumeLater(waiter->handle);
                                        });
        }
        struct Awaiter {
            std::shared_ptr<HttpClientShared::SlotWaiter> waiter;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) { waiter->handle = handle; }
            void await_resume() const noexcept {}
        };
        // Control does not return to the event loop between queueing the waiter and this
        // suspension, so handlers on this thread find the handle already set.
        co_await Awaiter{waiter};
        QObject::disconnect(onCancel);
        if (waiter->cancelled) {
            // The queue entry is skipped by release(); nothing to give back.
            auto& entry = m_shared->hosts[key];
            // The lookup above creates the entry anew if release() had already erased it; an
            // unused one is removed again.
            if (entry.active == 0 && entry.queue.empty()) m_shared->hosts.erase(key);
            throw HttpRequestError(HttpErrorKind::cancelled, QStringLiteral("Request cancelled"));
        }
    }

    QByteArray requestHead()
    {
        QByteArray target = m_request.url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty()) target = "/";
        if (m_request.url.hasQuery()) target += '?' + m_request.url.query(QUrl::FullyEncoded).toLatin1();
        // Allows 0x21 to 0x7e only. A space or line break would end the target early and change
        // the request line; an encoded "%20" passes.
        for (char c : target)
            if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f)
                throw HttpRequestError(HttpErrorKind::connectionError, QStringLiteral("Invalid request target"));
        if (m_host.isEmpty() || m_request.url.scheme() != QLatin1String("https"))
            throw HttpRequestError(HttpErrorKind::connectionError, QStringLiteral("Invalid request URL"));

        QByteArray out = m_request.method + ' ' + target + " HTTP/1.1\r\n";
        out += "Host: " + m_host.toLatin1() + ':' + QByteArray::number(m_port) + "\r\n";
        // Matches the one request per connection, and lets the server mark the end of a body by
        // closing.
        out += "Connection: close\r\n";
        for (const auto& [name, value] : m_request.headers) {
            // A name or value with a line break is left out, since the rest of it would be read as
            // a header line of its own.
            if (name.contains('\r') || name.contains('\n') || value.contains('\r') || value.contains('\n')) continue;
            // These describe the connection and the body framing, which this function decides; a
            // second, differing value would contradict it. Accept-Encoding is left out because
            // drainFront() refuses compressed bodies.
            static const QByteArray kOwn[] = {"Host", "Connection", "Content-Length", "Transfer-Encoding",
                                              "Accept-Encoding"};
            bool own = false;
            for (const auto& o : kOwn)
                own = own || name.compare(o, Qt::CaseInsensitive) == 0;
            if (!own) out += name + ": " + value + "\r\n";
        }
        // A stream takes precedence over body. Its length decides the framing: known gives
        // Content-Length, unknown gives chunked and a total of -1.
        if (m_request.stream) {
            if (m_request.stream->length) {
                m_bodyTotal = *m_request.stream->length;
                out += "Content-Length: " + QByteArray::number(m_bodyTotal) + "\r\n";
            } else {
                m_bodyTotal = -1;
                out += "Transfer-Encoding: chunked\r\n";
            }
        } else {
            m_bodyTotal = m_request.body.size();
            // A GET without a body sends no length, while an empty POST sends "Content-Length: 0"
            // so the server does not wait for one.
            if (m_bodyTotal > 0 || m_request.method != "GET")
                out += "Content-Length: " + QByteArray::number(m_bodyTotal) + "\r\n";
        }
        out += "\r\n";
        m_headBytes = out.size();
        return out;
    }

    void connectSocket()
    {
        auto* socket = new QSslSocket();
        m_socket = socket;
        QSslConfiguration tls = m_shared->tls;
        // No roots: every certificate reaches the check below, which alone decides.
        tls.setCaCertificates({});
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        socket->setSslConfiguration(tls);
        // The exchange owns the socket, so its handlers hold the exchange weakly; a strong pointer
        // would form a cycle. A handler that runs after the exchange is gone does nothing.
        std::weak_ptr<HttpExchange> weak = weak_from_this();
        auto withSelf = [weak](auto fn) {
            return [weak, fn](auto&&...) {
                if (auto self = weak.lock()) fn(*self);
            };
        };
        // With no roots set, the certificate normally raises errors here. Ignoring them lets the
        // handshake go on; otherwise Qt fails it and errorOccurred follows.
        QObject::connect(socket, &QSslSocket::sslErrors, socket, withSelf([](HttpExchange& self) {
                             if (self.checkCertificate()) self.m_socket->ignoreSslErrors();
                         }));
        QObject::connect(socket, &QSslSocket::encrypted, socket, withSelf([](HttpExchange& self) {
                             // If the handshake raised no errors the certificate has not been
                             // looked at yet, so it is checked now, before m_encrypted lets the
                             // request out.
                             if (!self.m_checked && !self.checkCertificate()) {
                                 self.abort(HttpErrorKind::connectionError, self.rejectionText());
                                 return;
                             }
                             self.m_encrypted = true;
                             self.wake();
                         }));
        // Also emitted when the server closes normally after its answer, so it marks the
        // connection as closed rather than failed. Only a rejected certificate becomes a failure
        // here, to report the fingerprint instead of a general TLS error.
        QObject::connect(socket, &QSslSocket::errorOccurred, socket, withSelf([](HttpExchange& self) {
                             if (self.m_rejected && !self.m_failure)
                                 self.m_failure.emplace(HttpErrorKind::connectionError, self.rejectionText());
                             if (self.m_socketError.isEmpty() && self.m_socket)
                                 self.m_socketError = self.m_socket->errorString();
                             self.m_peerClosed = true;
                             self.wake();
                         }));
        QObject::connect(socket, &QSslSocket::disconnected, socket, withSelf([](HttpExchange& self) {
                             self.m_peerClosed = true;
                             self.wake();
                         }));
        QObject::connect(socket, &QSslSocket::readyRead, socket, withSelf([](HttpExchange& self) { self.wake(); }));
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, withSelf([](HttpExchange& self) {
                             self.m_lastActivity = self.m_shared->time.now();
                             self.reportProgress();
                             self.wake();
                         }));
        if (m_request.cancel) {
            QObject::connect(static_cast<CancelTokenState*>(m_request.cancel->notifier()),
                             &CancelTokenState::cancelledSignal, socket, withSelf([](HttpExchange& self) {
                                 self.abort(HttpErrorKind::cancelled, QStringLiteral("Request cancelled"));
                             }));
        }
        // Comes last, so that no signal can be emitted before its handler is connected.
        socket->connectToHostEncrypted(m_host, m_port);
    }

    bool checkCertificate()
    {
        m_checked = true;
        const QSslCertificate certificate = m_socket->peerCertificate();
        if (certificate.isNull()) {
            m_rejected = true;
            return false;
        }
        // Stored before the decision, so both the rejection text and a successful answer can show
        // it.
        m_observed = derFingerprint(certificate.toDer());
        // An empty check function rejects the certificate.
        const bool accepted =
            m_shared->check && m_shared->check(certificate, m_host, m_port, m_request.expectedFingerprint);
        m_rejected = !accepted;
        return accepted;
    }

    QString rejectionText() const
    {
        return QStringLiteral("Certificate rejected: fingerprint ") + m_observed.value_or(QStringLiteral("none"));
    }

    // Queues body bytes while the window has room; false once everything is sent and flushed.
    bool fillSendWindow()
    {
        if (!m_socket) return true;
        // Counts plain and encrypted bytes still waiting. One write may pass the limit: with the
        // default chunkSize of 256 KiB, two full reads reach 512 KiB and the loop stops until the
        // peer takes some.
        while (!m_bodyQueuedAll && m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() < kSendWindow) {
            if (m_request.stream) {
                HttpBodyStream& stream = *m_request.stream;
                qint64 want = stream.chunkSize;
                // Never reads past the declared length. A length of 300 KiB gives reads of 256 and
                // 44 KiB, then want is 0 and the body ends without another read.
                if (stream.length) want = std::min(want, *stream.length - m_bodyQueued);
                QByteArray chunk = want > 0 ? stream.device->read(want) : QByteArray();
                if (chunk.isEmpty()) {
                    // The length already went out in the head, so a short body cannot be completed
                    // and the request has to fail.
                    if (stream.length && m_bodyQueued < *stream.length)
                        throw HttpRequestError(HttpErrorKind::connectionError,
                                               QStringLiteral("The body ended before its declared length"));
                    if (!stream.length) m_socket->write("0\r\n\r\n");
                    m_bodyQueuedAll = true;
                    break;
                }
                // Counts body bytes alone, without the chunk framing.
                m_bodyQueued += chunk.size();
                if (stream.length) {
                    m_socket->write(chunk);
                } else {
                    // The size goes out in hexadecimal: a full chunk of 262144 bytes starts with
                    // "40000".
                    m_socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
                }
            } else {
                // A body in memory is queued whole, whatever the window.
                if (!m_request.body.isEmpty()) m_socket->write(m_request.body);
                m_bodyQueued = m_request.body.size();
                m_bodyQueuedAll = true;
            }
        }
        // Both buffers matter: the plain one can be empty while encrypted bytes still wait for the
        // network.
        return !(m_bodyQueuedAll && m_socket->bytesToWrite() == 0 && m_socket->encryptedBytesToWrite() == 0);
    }

    void reportProgress()
    {
        if (!m_request.onProgress || !m_socket) return;
        const qint64 pending = m_socket->bytesToWrite();
        // The pending bytes can include the request head, so the difference may be negative: 0
        // queued with 300 pending reports 0. With 262144 queued and 100000 pending it reports
        // 162144.
        const qint64 sent = std::max<qint64>(0, m_bodyQueued - pending);
        if (sent != m_reportedSent) {
            m_reportedSent = sent;
            m_request.onProgress(sent, m_bodyTotal);
        }
    }

    // Parses each piece before reading the next, so an oversized or malformed answer stops the
    // reading early.
    void readIncoming()
    {
        if (!m_socket) return;
        while (m_socket->bytesAvailable() > 0) {
            const QByteArray bytes = m_socket->read(kSocketReadChunk);
            if (bytes.isEmpty()) break;
            m_lastActivity = m_shared->time.now();
            m_answerFront.append(bytes);
            drainFront();
            if (m_badAnswer) return;
        }
    }

    void drainFront()
    {
        while (true) {
            const auto event = m_answerFront.advance();
            if (event == HttpAnswerFront::Event::head) {
                m_answerStarted = true;
                // There is no decoder here, so "gzip" makes a bad answer, while "identity" means
                // unchanged bytes and passes.
                if (auto encoding = findHeader(m_answerFront.head().headers, "Content-Encoding");
                    encoding && encoding->trimmed().compare("identity", Qt::CaseInsensitive) != 0) {
                    m_badAnswer = QStringLiteral("Bad answer: compressed body");
                    return;
                }
                // The same input may already hold the whole body, and the parser copies it out
                // only when it is asked again and reports done.
                continue;
            }
            if (event == HttpAnswerFront::Event::error) {
                m_badAnswer = QStringLiteral("Bad answer: ") + m_answerFront.errorDetail();
                return;
            }
            if (event == HttpAnswerFront::Event::done) m_answerStarted = true;
            return;
        }
    }

    // A span runs out at its time whatever arrives; otherwise the time-out is a limit on silence.
    void arm(Millis timeout, HttpErrorKind kind, const QString& message, bool span = false)
    {
        disarm();
        // Timers take an int of milliseconds; longer spans (the "30 days" of waiting for a person) mean no limit.
        if (timeout.count() > std::numeric_limits<int>::max()) return;
        m_timeout = timeout;
        m_lastActivity = m_shared->time.now();
        m_timeoutKind = kind;
        m_timeoutMessage = message;
        m_timeoutIsSpan = span || kind == HttpErrorKind::connectionTimeout;
        schedule(timeout);
    }
    void schedule(Millis delay)
    {
        std::weak_ptr<HttpExchange> weak = weak_from_this();
        // Activity only stores a time; the timer works out the rest when it fires. Armed at 0 with
        // 15000 ms and last active at 4000, it fires at 15000, finds 11000 ms of silence and waits
        // 4000 more, so it aborts at 19000. A span skips this and aborts at the first firing.
        m_deadline = m_shared->time.singleShot(delay, [weak] {
            auto self = weak.lock();
            if (!self) return;
            const Millis idle = self->m_shared->time.now() - self->m_lastActivity;
            if (!self->m_timeoutIsSpan && idle < self->m_timeout) {
                self->schedule(self->m_timeout - idle);
                return;
            }
            self->abort(self->m_timeoutKind, self->m_timeoutMessage);
        });
    }
    void disarm() { m_deadline.cancel(); }

    std::shared_ptr<HttpClientShared> m_shared;
    HttpClientRequest m_request;
    HttpAnswerFront m_answerFront;
    QString m_host;
    quint16 m_port = 0;
    QPointer<QSslSocket> m_socket;
    std::coroutine_handle<> m_waiter;
    TimerHandle m_deadline;
    Millis m_timeout{0};
    Millis m_lastActivity{0};
    HttpErrorKind m_timeoutKind = HttpErrorKind::connectionTimeout;
    bool m_timeoutIsSpan = true;
    QString m_timeoutMessage;
    std::optional<std::pair<HttpErrorKind, QString>> m_failure;
    std::optional<QString> m_badAnswer;
    std::optional<QString> m_observed;
    QString m_socketError;
    bool m_checked = false;
    bool m_rejected = false;
    bool m_encrypted = false;
    // Not a failure by itself, because a close can also be the proper end of an answer.
    bool m_peerClosed = false;
    bool m_answerStarted = false;
    bool m_bodyQueuedAll = false;
    qint64 m_bodyQueued = 0;
    qint64 m_bodyTotal = 0;
    qint64 m_headBytes = 0;
    // Starts at -1 so that a first report of 0 bytes still reaches the callback.
    qint64 m_reportedSent = -1;
};

HttpClient::HttpClient(HttpClientOptions options, QSslConfiguration tls, CertificateCheck check, TimeSource& time)
    : m_shared(std::make_shared<HttpClientShared>(std::move(options), std::move(tls), std::move(check), time))
{
    keepSocketBufferMemory();
}

HttpClient::~HttpClient()
{
    abortAll();
}

QCoro::Task<HttpAnswer> HttpClient::send(HttpClientRequest request)
{
    auto exchange = std::make_shared<HttpExchange>(m_shared, std::move(request));
    // The client may be destroyed while this waits, so nothing after the suspension touches this
    // or m_shared.
    auto shared = m_shared;
    std::optional<HttpAnswer> answer;
    std::exception_ptr failure;
    try {
        HttpAnswer received = co_await exchange->run();
        answer = std::move(received);
    } catch (...) {
        // Kept until the exchange is taken out of the set, so success and failure share one
        // clean-up; rethrowing preserves the error's kind and answer.
        failure = std::current_exception();
    }
    shared->exchanges.erase(exchange);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*answer);
}

void HttpClient::abortAll()
{
    // Works on a copy, because an aborted request ends by erasing itself from the original set. A
    // request still queued for a slot has no socket yet; its failure is thrown once it gets its
    // slot.
    const auto exchanges = m_shared->exchanges;
    for (const auto& weak : exchanges)
        if (auto exchange = weak.lock())
            exchange->abort(HttpErrorKind::connectionError, QStringLiteral("Client closed"));
}

const HttpClientOptions& HttpClient::options() const
{
    return m_shared->options;
}

int HttpClient::activeConnections() const
{
    int total = 0;
    for (const auto& [key, host] : m_shared->hosts)
        total += host.active;
    return total;
}

// The expected fingerprint is ignored too. checkCertificate() still records the one observed and
// still refuses a peer that shows no certificate.
CertificateCheck acceptAnyCertificate()
{
    return [](const QSslCertificate&, const QString&, quint16, const std::optional<QString>&) { return true; };
}

} // namespace loomtide
