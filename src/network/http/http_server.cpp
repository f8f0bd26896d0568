#include "network/http/http_server.h"

#include "core/security/security_context.h"
#include "core/util/async.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "network/http/socket_memory.h"

#include <QHash>
#include <QPointer>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <set>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace loomtide {

namespace {
// After a graceful close, a peer that never reads our last answer is cut off.
constexpr Millis kCloseFlushTimeout{5'000};
} // namespace

class HttpConnection;

// The textual address of a client as handlers see it ("192.168.1.20").
QString clientAddressText(const QHostAddress& peer)
{
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : peer.toString();
}

static void closeDescriptor(qintptr descriptor)
{
#ifdef Q_OS_WIN
    ::closesocket(static_cast<SOCKET>(descriptor));
#else
    ::close(static_cast<int>(descriptor));
#endif
}

// The address at the other end of an accepted socket, before any socket object is made for it.
QHostAddress peerAddressOf(qintptr descriptor)
{
    sockaddr_storage storage{};
#ifdef Q_OS_WIN
    int length = sizeof storage;
    const int result = ::getpeername(static_cast<SOCKET>(descriptor), reinterpret_cast<sockaddr*>(&storage), &length);
#else
    socklen_t length = sizeof storage;
    const int result = ::getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr*>(&storage), &length);
#endif
    if (result != 0) return {};
    return QHostAddress(reinterpret_cast<const sockaddr*>(&storage));
}

// One admitted socket, from its accept until it is gone or its slot was given up.
struct ConnectionSlot {
    QString ip;
    // Accept order: the oldest connection has the lowest.
    quint64 order = 0;
    Millis acceptedAt{0};
    QPointer<QSslSocket> socket;
    // Set once the handshake is done; until then the socket is the listener's.
    bool encrypted = false;
    std::weak_ptr<HttpConnection> connection;
};

class HttpServerShared {
public:
    HttpServerShared(HttpRouter r, TimeSource& t, HttpServerLimits l) : router(std::move(r)), time(t), limits(l) {}
    HttpRouter router;
    TimeSource& time;
    HttpServerLimits limits;
    int open = 0;
    qint64 highWater = 0;
    quint64 handled = 0;
    quint64 accepted = 0;
    std::set<std::shared_ptr<HttpConnection>> connections;
    // Every admitted socket, handshakes included, until it is gone or its slot was given up.
    QHash<const QObject*, ConnectionSlot> sockets;
    QHash<QString, int> perAddress;
    // When a refusal from each address was last logged.
    QHash<QString, Millis> refusalLogged;
    // When each address was last refused for lack of room or had a connection closed for another's.
    QHash<QString, Millis> shutOut;
    qsizetype shutOutPruneAt = 1024;

    // Whether a new connection from that client may open; when the server is full, room is made by
    // closing another connection (see HttpServerLimits).
    bool admit(const QHostAddress& peer, const QString& ip);
    void take(QSslSocket* socket, const QString& ip)
    {
        sockets.insert(socket, ConnectionSlot{ip, ++accepted, time.now(), socket, false, {}});
        ++perAddress[ip];
        ++open;
    }
    void attach(const QObject* socket, const std::shared_ptr<HttpConnection>& connection)
    {
        const auto found = sockets.find(socket);
        if (found == sockets.end()) return;
        found->encrypted = true;
        found->connection = connection;
    }
    void release(const QObject* socket)
    {
        const auto found = sockets.constFind(socket);
        if (found == sockets.cend()) return;
        const auto address = perAddress.find(found->ip);
        if (address != perAddress.end() && --address.value() <= 0) perAddress.erase(address);
        sockets.erase(found);
        --open;
    }
    int heldBy(const QString& ip) const { return perAddress.value(ip); }

private:
    bool makeRoomFor(const QString& ip);
    bool closeLongestIdle();
    bool closeOldestPastGrace(const QString& ip);
    // In its handshake, or waiting for its client's bytes (see HttpConnection::waitsForClient).
    bool closable(const ConnectionSlot& slot) const;
    void closeForRoom(const QObject* socket);
    void noteShutOut(const QString& ip);
    // A busy client may be refused thousands of times a minute: one line per address and minute.
    void logRefusal(const QString& ip, const QString& reason)
    {
        const Millis now = time.now();
        for (auto it = refusalLogged.begin(); it != refusalLogged.end();)
            it = now - it.value() >= kRefusalLogInterval ? refusalLogged.erase(it) : std::next(it);
        if (refusalLogged.contains(ip)) return;
        refusalLogged.insert(ip, now);
        Logger::get(QStringLiteral("Server"))
            .warning(QStringLiteral("Refused a connection from ") + ip + QStringLiteral(": ") + reason);
    }
};

// Accepts connections, admits them, and runs their TLS handshakes a few per turn of the event loop:
// a handshake begins only once its client's first TLS record has arrived, newcomers first.
class TlsListener : public QTcpServer {
public:
    TlsListener(std::shared_ptr<HttpServerShared> shared, QSslConfiguration tls, QObject* parent)
        : QTcpServer(parent), m_shared(std::move(shared)), m_tls(std::move(tls))
    {}
    // A socket whose handshake is done; it is the listener's child still.
    std::function<void(QSslSocket*)> encrypted;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        countAccept();
        const QHostAddress peer = peerAddressOf(descriptor);
        const QString ip = clientAddressText(peer);
        if (peer.isNull() || !m_shared->admit(peer, ip)) {
            // Closed at once: a refused client holds nothing here.
            closeDescriptor(descriptor);
            return;
        }
        auto* socket = new QSslSocket(this);
        socket->setSslConfiguration(m_tls);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            closeDescriptor(descriptor);
            return;
        }
        // What the client sends before its handshake begins waits in a bounded buffer.
        socket->setReadBufferSize(kSocketReadBuffer);
        m_shared->take(socket, ip);
        std::weak_ptr<HttpServerShared> weak = m_shared;
        QObject::connect(socket, &QObject::destroyed, [weak](QObject* gone) {
            if (auto shared = weak.lock()) shared->release(gone);
        });
        QObject::connect(socket, &QSslSocket::errorOccurred, socket, [weak, socket](QAbstractSocket::SocketError) {
            if (!socket->isEncrypted()) dropHandshake(weak, socket);
        });
        QObject::connect(socket, &QSslSocket::disconnected, socket, [weak, socket] {
            if (!socket->isEncrypted()) dropHandshake(weak, socket);
        });
        QObject::connect(socket, &QSslSocket::readyRead, this, [this, socket] { helloArriving(socket); });
        QObject::connect(socket, &QSslSocket::encrypted, this, [this, socket] {
            if (encrypted) encrypted(socket);
        });
        armHandshakeDeadline(socket);
        helloArriving(socket);
    }

private:
    // From the accept: a client that never starts its handshake, or stops in it, is gone. Bound to the
    // socket, not to this server: the socket is this listener's child, and its own pointer guards both.
    void armHandshakeDeadline(QSslSocket* socket)
    {
        QPointer<QSslSocket> guard(socket);
        m_shared->time
            .singleShot(kTlsHandshakeTimeout,
                        [this, guard] {
                            if (!guard || guard->isEncrypted()) return;
                            // A loop busy past the deadline (a window being built on a loaded machine)
                            // has not yet read what the client sent in time: that wait is ours.
                            if (waitsForUs(guard)) {
                                armHandshakeDeadline(guard);
                                return;
                            }
                            dropHandshake(m_shared, guard);
                        })
            .detach();
    }

    // Whether the handshake's next step is this server's: its hello waits for its turn, or bytes the
    // client sent wait unread. Bytes arrive in a loop's turn and are read in it unless the loop is
    // busy; only the kernel's queue is looked at, as a hello in part is kept in the socket's own buffer.
    bool waitsForUs(QSslSocket* socket) const
    {
        if (std::find(m_ready.begin(), m_ready.end(), socket) != m_ready.end()) return true;
        char byte = 0;
#ifdef Q_OS_WIN
        return ::recv(static_cast<SOCKET>(socket->socketDescriptor()), &byte, 1, MSG_PEEK) > 0;
#else
        return ::recv(static_cast<int>(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
#endif
    }

    // A host that connects faster than it is refused would keep the loop accepting: after a budget
    // the listener waits for the next turn. Qt stops accepting once as many connections wait to be
    // taken as it may hold; none ever wait here, so a limit of none stops it at once.
    void countAccept()
    {
        if (m_acceptedThisTurn++ == 0) {
            QTimer::singleShot(0, this, [this] {
                if (m_acceptedThisTurn >= kAcceptsPerTurn) {
                    setMaxPendingConnections(kPendingLimit);
                    resumeAccepting();
                }
                m_acceptedThisTurn = 0;
            });
        }
        if (m_acceptedThisTurn == kAcceptsPerTurn) setMaxPendingConnections(0);
    }

    // Frees the slot at once; the socket goes when the loop gets to it.
    static void dropHandshake(const std::weak_ptr<HttpServerShared>& shared, QSslSocket* socket)
    {
        if (auto alive = shared.lock()) alive->release(socket);
        socket->abort();
        socket->deleteLater();
    }

    // Queues the socket once the first record of its client's hello is here, so that beginning the
    // handshake does its costly part at once, in a turn of our choosing.
    void helloArriving(QSslSocket* socket)
    {
        if (socket->mode() != QSslSocket::UnencryptedMode) return;
        if (std::find(m_ready.begin(), m_ready.end(), socket) != m_ready.end()) return;
        char header[5] = {};
        const qint64 got = socket->peek(header, sizeof header);
        // A TLS record of the handshake kind, or nothing for us.
        if (got >= 1 && header[0] != 0x16) {
            dropHandshake(m_shared, socket);
            return;
        }
        if (got < qint64(sizeof header)) return;
        const qint64 record = qint64(sizeof header) + (qint64(quint8(header[3])) << 8 | qint64(quint8(header[4])));
        if (socket->bytesAvailable() < std::min(record, kSocketReadBuffer)) return;
        m_ready.emplace_back(socket);
        scheduleTurn();
    }

    void scheduleTurn()
    {
        if (m_turnScheduled) return;
        m_turnScheduled = true;
        // A turn of the loop, not a time rule: other events run before the next handshakes begin.
        QTimer::singleShot(0, this, [this] {
            m_turnScheduled = false;
            beginHandshakes();
        });
    }

    void beginHandshakes()
    {
        int begun = 0;
        while (begun < kHandshakesPerTurn && !m_ready.empty()) {
            // An address that holds few connections goes before one that holds many.
            auto next = m_ready.begin();
            int fewest = std::numeric_limits<int>::max();
            for (auto it = m_ready.begin(); it != m_ready.end(); ++it) {
                const int held = *it ? m_shared->heldBy(m_shared->sockets.value(*it).ip) : 0;
                if (held < fewest) {
                    fewest = held;
                    next = it;
                }
            }
            QPointer<QSslSocket> socket = *next;
            m_ready.erase(next);
            if (!socket || !m_shared->sockets.contains(socket) || socket->state() != QAbstractSocket::ConnectedState)
                continue;
            socket->startServerEncryption();
            ++begun;
        }
        if (!m_ready.empty()) scheduleTurn();
    }

    std::shared_ptr<HttpServerShared> m_shared;
    QSslConfiguration m_tls;
    std::deque<QPointer<QSslSocket>> m_ready;
    bool m_turnScheduled = false;
    int m_acceptedThisTurn = 0;
    // Qt's own default; connections are taken as they come, so it only matters as none.
    static constexpr int kPendingLimit = 30;
};

QSslConfiguration serverTlsConfiguration(const QString& certificatePem, const QString& privateKeyPem)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const auto chain = QSslCertificate::fromData(certificatePem.toLatin1(), QSsl::Pem);
    if (chain.isEmpty()) throw Error(QStringLiteral("Invalid server certificate"));
    const QSslKey key(privateKeyPem.toLatin1(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    if (key.isNull()) throw Error(QStringLiteral("Invalid server private key"));
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // Ask for the client's certificate to learn who it is, but never refuse one we cannot verify.
    tls.setPeerVerifyMode(QSslSocket::QueryPeer);
    // No roots either: a client's certificate is only read. Without them no connection's context
    // is pointed at the system's root folders.
    tls.setCaCertificates({});
    return tls;
}

// One accepted TLS connection: reads requests one after another, runs the router, writes answers.
class HttpConnection final : public HttpBodySource, public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(std::shared_ptr<HttpServerShared> shared, QSslSocket* socket)
        : m_shared(std::move(shared)), m_socket(socket)
    {
        m_clientIp = clientAddressText(socket->peerAddress());
        const QSslCertificate certificate = socket->peerCertificate();
        if (!certificate.isNull()) m_fingerprint = derFingerprint(certificate.toDer());
        socket->setReadBufferSize(kSocketReadBuffer);
    }

    void start()
    {
        std::weak_ptr<HttpConnection> weak = weak_from_this();
        QSslSocket* socket = m_socket;
        QObject::connect(socket, &QSslSocket::readyRead, socket, [weak] {
            if (auto self = weak.lock()) self->wake();
        });
        QObject::connect(socket, &QSslSocket::disconnected, socket, [weak] {
            if (auto self = weak.lock()) {
                self->m_peerGone = true;
                self->wake();
            }
        });
        QObject::connect(socket, &QSslSocket::errorOccurred, socket, [weak](QAbstractSocket::SocketError) {
            if (auto self = weak.lock()) {
                self->m_peerGone = true;
                self->wake();
            }
        });
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        startDetached(serve(), QStringLiteral("HTTP connection"), Logger::get(QStringLiteral("Server")));
    }

    // Drops the connection at once; a handler still running finds its body gone.
    void abort() { shutdown(false); }

    const QString& clientIp() const { return m_clientIp; }

    // Since when the connection waits, answer delivered, for a next request that has not begun.
    std::optional<Millis> idleSince() const
    {
        if (!m_idleSince || m_closed || !m_socket) return std::nullopt;
        if (m_socket->bytesAvailable() > 0 || m_socket->bytesToWrite() > 0) return std::nullopt;
        return m_idleSince;
    }

    // Whether it waits for its client's bytes: a request head, or a body that is not an admitted
    // upload's. A request whose body is complete runs its handler and is never closed for another.
    bool waitsForClient() const
    {
        if (m_closed || !m_socket) return false;
        // An answer not yet sent is the client's to read.
        if (m_stage == Stage::head) return m_socket->bytesToWrite() == 0;
        if (m_stage == Stage::handler) return !m_front.messageDone() && !m_uploadReading;
        return false;
    }

    // Gives up its slot to a new client at once, then closes; between requests it closes cleanly.
    void evict()
    {
        m_shared->release(m_socket);
        shutdown(m_idleSince.has_value());
    }

    QCoro::Task<QByteArray> readBlock() override
    {
        auto self = shared_from_this();
        if (m_closed) throw Error(QStringLiteral("Connection closed"));
        if (m_front.messageDone()) co_return QByteArray();
        if (m_continuePending) {
            m_continuePending = false;
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        // A streamed body is pulled only once its handler let the upload in.
        if (m_streaming) m_uploadReading = true;
        QByteArray block;
        watch(kBodySilenceTimeout);
        while (true) {
            const std::size_t room = kMaxBodyBlock - static_cast<std::size_t>(block.size());
            const auto event = room > 0 ? m_front.advance(block, room) : HttpRequestFront::Event::body;
            noteBuffered(block.size());
            if (event == HttpRequestFront::Event::error) {
                shutdown(false);
                throw Error(QStringLiteral("Malformed request body"));
            }
            if (event == HttpRequestFront::Event::done) {
                m_requestDeadline.reset();
                break;
            }
            if (event == HttpRequestFront::Event::body) {
                if (static_cast<std::size_t>(block.size()) >= kMaxBodyBlock) break;
                continue;
            }
            if (pull()) {
                m_lastActivity = m_shared->time.now();
                continue;
            }
            if (!block.isEmpty()) break;
            if (m_closed || m_peerGone || m_timedOut || overdue()) {
                const bool timedOut = m_timedOut || overdue();
                shutdown(false);
                throw Error(timedOut ? QStringLiteral("Request body timed out") : QStringLiteral("Connection closed"));
            }
            co_await waitForEvent();
        }
        disarm();
        co_return block;
    }

    bool complete() const override { return m_front.messageDone(); }

    void streamBody() override
    {
        m_requestDeadline.reset();
        m_streaming = true;
    }

private:
    struct WaitAwaiter {
        HttpConnection& connection;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { connection.m_waiter = handle; }
        void await_resume() const noexcept {}
    };
    WaitAwaiter waitForEvent() { return WaitAwaiter{*this}; }

    void wake()
    {
        if (auto waiter = std::exchange(m_waiter, nullptr)) resumeLater(waiter);
    }

    // The request deadline runs from its first byte until its body is complete; a streamed body
    // drops it. It is only checked while the connection waits for the client's bytes.
    void beginRequest()
    {
        m_idleSince.reset();
        m_requestDeadline = m_shared->time.now() + kRequestTimeout;
    }
    bool overdue() const { return m_requestDeadline && m_shared->time.now() >= *m_requestDeadline; }

    // One timer at a time, while the connection waits for the client: it fires at the request
    // deadline or once `silence` passed since m_lastActivity, whichever comes first.
    void watch(std::optional<Millis> silence)
    {
        disarm();
        m_timedOut = false;
        m_silence = silence;
        m_lastActivity = m_shared->time.now();
        schedule();
    }
    std::optional<Millis> due() const
    {
        std::optional<Millis> at = m_requestDeadline;
        if (m_silence) at = std::min(at.value_or(Millis::max()), m_lastActivity + *m_silence);
        return at;
    }
    void schedule()
    {
        const std::optional<Millis> at = due();
        if (!at) return;
        std::weak_ptr<HttpConnection> weak = weak_from_this();
        const Millis delay = std::max(Millis(0), *at - m_shared->time.now());
        m_deadline = m_shared->time.singleShot(delay, [weak] {
            auto self = weak.lock();
            if (!self) return;
            const std::optional<Millis> at = self->due();
            if (at && self->m_shared->time.now() < *at) {
                self->schedule();
                return;
            }
            self->m_timedOut = true;
            self->wake();
        });
    }
    void disarm() { m_deadline.cancel(); }

    // Moves one read from the socket into the parser; false when nothing is waiting.
    bool pull()
    {
        if (!m_socket || m_closed) return false;
        const qint64 available = m_socket->bytesAvailable();
        if (available <= 0) return false;
        const QByteArray bytes = m_socket->read(std::min(available, kSocketReadChunk));
        if (bytes.isEmpty()) return false;
        m_front.append(bytes);
        noteBuffered(0);
        return true;
    }

    void noteBuffered(qsizetype blockBytes)
    {
        const qint64 held = static_cast<qint64>(m_front.buffered()) + blockBytes;
        m_shared->highWater = std::max(m_shared->highWater, held);
    }

    QCoro::Task<> serve()
    {
        auto self = shared_from_this();
        bool fresh = true;
        while (!m_closed) {
            const bool gotHead = co_await readHead(fresh);
            fresh = false;
            if (!gotHead) co_return;
            const HttpRequestHead head = m_front.head();
            m_continuePending = head.expectContinue && !m_front.messageDone();
            HttpRequest request(head, m_clientIp, m_fingerprint, self);
            ++m_shared->handled;
            m_streaming = false;
            m_uploadReading = false;
            m_stage = Stage::handler;
            HttpResponse response = co_await m_shared->router.dispatch(request);
            m_continuePending = false;
            m_requestDeadline.reset();
            if (m_closed) co_return;
            const bool bodyDone = m_front.messageDone();
            const bool keepAlive = head.keepAlive && bodyDone;
            writeResponse(response, head.method == "HEAD", !keepAlive);
            if (!keepAlive) {
                co_await closeGracefully(!bodyDone);
                co_return;
            }
            m_front.next();
            m_stage = Stage::head;
        }
    }

    QCoro::Task<bool> readHead(bool fresh)
    {
        // A new connection must send its request promptly; a kept-alive one may first idle a little.
        const bool begun = fresh || m_front.started();
        if (begun) {
            beginRequest();
        } else {
            m_requestDeadline.reset();
            m_idleSince = m_shared->time.now();
        }
        watch(begun ? std::nullopt : std::optional<Millis>(kKeepAliveIdleTimeout));
        while (true) {
            QByteArray none;
            const auto event = m_front.advance(none, 0);
            if (event == HttpRequestFront::Event::head) {
                disarm();
                if (m_front.messageDone()) m_requestDeadline.reset();
                co_return true;
            }
            if (event == HttpRequestFront::Event::error) {
                disarm();
                m_requestDeadline.reset();
                const bool tooLarge = m_front.error() == HttpFrontError::headerTooLarge;
                const int status = tooLarge ? 431 : 400;
                writeResponse(HttpResponse::text(status, QString::fromLatin1(httpReasonPhrase(status))), false, true);
                co_await closeGracefully(true);
                co_return false;
            }
            if (pull()) {
                if (!m_requestDeadline) {
                    beginRequest();
                    watch(std::nullopt);
                }
                continue;
            }
            if (m_closed || m_peerGone) {
                shutdown(false);
                co_return false;
            }
            if (m_timedOut || overdue()) {
                // An idle keep-alive connection ends cleanly; a request that never finished is cut.
                shutdown(!m_requestDeadline);
                co_return false;
            }
            co_await waitForEvent();
        }
    }

    // Reads and drops what the client still sends for a short while, so that it reads our answer
    // before the close; then closes.
    QCoro::Task<> closeGracefully(bool drain)
    {
        m_stage = Stage::closing;
        m_requestDeadline.reset();
        if (drain && !m_closed) {
            qint64 discarded = 0;
            watch(kEarlyAnswerGrace);
            while (!m_closed && !m_peerGone && !m_timedOut && discarded < kEarlyAnswerGraceBytes) {
                const qint64 available = m_socket ? m_socket->bytesAvailable() : 0;
                if (available > 0) {
                    discarded += m_socket->skip(std::min(available, kSocketReadChunk));
                    continue;
                }
                co_await waitForEvent();
            }
            disarm();
        }
        shutdown(true);
    }

    void writeResponse(const HttpResponse& response, bool headRequest, bool close)
    {
        if (!m_socket || m_closed) return;
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + httpReasonPhrase(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers) {
            if (name.contains('\r') || name.contains('\n') || value.contains('\r') || value.contains('\n')) continue;
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) continue;
            if (name.compare("Connection", Qt::CaseInsensitive) == 0) continue;
            out += name + ": " + value + "\r\n";
        }
        const bool bodyless = response.status == 204 || response.status == 304 || response.status < 200;
        if (!bodyless) out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (close) out += "Connection: close\r\n";
        out += "\r\n";
        if (!bodyless && !headRequest) out += response.body;
        m_socket->write(out);
    }

    void shutdown(bool graceful)
    {
        if (m_closed) return;
        m_closed = true;
        m_stage = Stage::closing;
        disarm();
        auto self = shared_from_this();
        m_shared->connections.erase(self);
        if (QSslSocket* socket = m_socket) {
            if (graceful && socket->state() == QAbstractSocket::ConnectedState) {
                QPointer<QSslSocket> guard(socket);
                socket->disconnectFromHost();
                // Outlives this connection on purpose; the socket's own pointer guards it.
                m_shared->time
                    .singleShot(kCloseFlushTimeout,
                                [guard] {
                                    if (guard) guard->abort();
                                })
                    .detach();
            } else {
                socket->abort();
                socket->deleteLater();
            }
        }
        wake();
    }

    enum class Stage {
        // Waiting for a request's head, or idle between requests.
        head,
        // The head arrived; the handler runs and reads the body as it likes.
        handler,
        closing,
    };

    std::shared_ptr<HttpServerShared> m_shared;
    QPointer<QSslSocket> m_socket;
    HttpRequestFront m_front;
    Stage m_stage = Stage::head;
    bool m_streaming = false;
    bool m_uploadReading = false;
    std::coroutine_handle<> m_waiter;
    TimerHandle m_deadline;
    std::optional<Millis> m_silence;
    Millis m_lastActivity{0};
    std::optional<Millis> m_requestDeadline;
    std::optional<Millis> m_idleSince;
    bool m_timedOut = false;
    bool m_peerGone = false;
    bool m_closed = false;
    bool m_continuePending = false;
    QString m_clientIp;
    std::optional<QString> m_fingerprint;
};

bool HttpServerShared::admit(const QHostAddress& peer, const QString& ip)
{
    const bool exempt = limits.exemptLoopback && peer.isLoopback();
    const int fromAddress = perAddress.value(ip);
    if (!exempt && fromAddress >= limits.maxConnectionsPerAddress) {
        logRefusal(ip, QString::number(fromAddress) + QStringLiteral(" connections open from that address"));
        return false;
    }
    if (open >= limits.maxOpenConnections && !makeRoomFor(ip) && !closeLongestIdle() && !closeOldestPastGrace(ip)) {
        noteShutOut(ip);
        logRefusal(ip, QStringLiteral("all ") + QString::number(open) + QStringLiteral(" connections in use"));
        return false;
    }
    return true;
}

bool HttpServerShared::makeRoomFor(const QString& ip)
{
    // At least two fewer: an address one below would only trade places with the one it closes, and
    // two such addresses that reconnect at once would close each other's connections for ever.
    const int holds = perAddress.value(ip);
    // Most connections come from few addresses: a look at those first spares the walk over all.
    const auto most = std::max_element(perAddress.cbegin(), perAddress.cend());
    if (most == perAddress.cend() || *most < holds + 2) return false;
    struct Candidate {
        int held = 0;
        quint64 order = 0;
        const QObject* socket = nullptr;
    };
    std::optional<Candidate> best;
    for (auto it = sockets.cbegin(); it != sockets.cend(); ++it) {
        const int held = perAddress.value(it->ip);
        if (held < holds + 2) continue;
        if (best && (held < best->held || (held == best->held && it->order > best->order))) continue;
        if (!closable(*it)) continue;
        best = Candidate{held, it->order, it.key()};
    }
    if (!best) return false;
    closeForRoom(best->socket);
    return true;
}

bool HttpServerShared::closeOldestPastGrace(const QString& ip)
{
    // Every address holds about as many as the newcomer: a host of many addresses holding one each.
    // The connection waiting longest is closed, once it had its grace to make its request.
    const Millis now = time.now();
    const auto mark = shutOut.constFind(ip);
    if (mark != shutOut.cend() && now - mark.value() < kConnectionGrace) return false;
    const QObject* oldest = nullptr;
    quint64 order = std::numeric_limits<quint64>::max();
    for (auto it = sockets.cbegin(); it != sockets.cend(); ++it) {
        if (it->order >= order || now - it->acceptedAt < kConnectionGrace || !closable(*it)) continue;
        oldest = it.key();
        order = it->order;
    }
    if (!oldest) return false;
    closeForRoom(oldest);
    return true;
}

bool HttpServerShared::closable(const ConnectionSlot& slot) const
{
    if (!slot.encrypted) return true;
    const auto connection = slot.connection.lock();
    return connection && connection->waitsForClient();
}

void HttpServerShared::closeForRoom(const QObject* socket)
{
    const ConnectionSlot slot = sockets.value(socket);
    noteShutOut(slot.ip);
    if (!slot.encrypted) {
        release(socket);
        if (QSslSocket* handshaking = slot.socket) {
            handshaking->abort();
            handshaking->deleteLater();
        }
        return;
    }
    if (const auto connection = slot.connection.lock()) connection->evict();
}

void HttpServerShared::noteShutOut(const QString& ip)
{
    const Millis now = time.now();
    // Marks older than the grace mean nothing; they are dropped in one sweep once there are many.
    if (shutOut.size() >= shutOutPruneAt) {
        for (auto it = shutOut.begin(); it != shutOut.end();)
            it = now - it.value() >= kConnectionGrace ? shutOut.erase(it) : std::next(it);
        shutOutPruneAt = std::max<qsizetype>(1024, 2 * shutOut.size());
    }
    shutOut.insert(ip, now);
}

bool HttpServerShared::closeLongestIdle()
{
    std::shared_ptr<HttpConnection> longest;
    Millis since{0};
    for (const auto& connection : connections) {
        const std::optional<Millis> idle = connection->idleSince();
        if (idle && (!longest || *idle < since)) {
            longest = connection;
            since = *idle;
        }
    }
    if (!longest) return false;
    noteShutOut(longest->clientIp());
    longest->evict();
    return true;
}

HttpServer::HttpServer(HttpRouter router, TimeSource& time, HttpServerLimits limits, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<HttpServerShared>(std::move(router), time, limits))
{
    keepSocketBufferMemory();
}

HttpServer::~HttpServer()
{
    close();
}

void HttpServer::listen(const QHostAddress& address, quint16 port, const QSslConfiguration& tls)
{
    close();
    auto* listener = new TlsListener(m_shared, tls, this);
    std::weak_ptr<HttpServerShared> weak = m_shared;
    listener->encrypted = [weak](QSslSocket* socket) {
        auto shared = weak.lock();
        if (!shared || !shared->sockets.contains(socket)) return;
        auto connection = std::make_shared<HttpConnection>(shared, socket);
        shared->connections.insert(connection);
        shared->attach(socket, connection);
        connection->start();
    };
    // A burst of connects waits in the kernel's queue until the next turn; one that overflows it
    // is retried by the client only a second later.
    listener->setListenBacklogSize(m_shared->limits.maxOpenConnections);
    if (!listener->listen(address, port)) {
        const QString message = listener->errorString();
        delete listener;
        throw Error(message);
    }
    m_listener = listener;
}

bool HttpServer::isListening() const
{
    return m_listener && m_listener->isListening();
}

quint16 HttpServer::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

void HttpServer::close()
{
    if (m_listener) {
        m_listener->close();
        for (QSslSocket* socket : m_listener->findChildren<QSslSocket*>()) {
            // Sockets still in their handshake belong to the listener alone.
            if (socket->isEncrypted()) continue;
            socket->abort();
            socket->deleteLater();
        }
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    const auto connections = m_shared->connections;
    for (const auto& connection : connections)
        connection->abort();
    m_shared->connections.clear();
}

int HttpServer::openConnections() const
{
    return m_shared->open;
}
qint64 HttpServer::bufferHighWater() const
{
    return m_shared->highWater;
}
quint64 HttpServer::handledRequests() const
{
    return m_shared->handled;
}

} // namespace loomtide
