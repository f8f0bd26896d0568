#include "network/http/http_server.h"

#include "core/security/security_context.h"
#include "core/util/async.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "network/http/socket_memory.h"

#include <QPointer>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <set>

namespace loomtide {

namespace {
// After a graceful close, a peer that never reads our last answer is cut off.
constexpr Millis kCloseFlushTimeout{5'000};
} // namespace

class HttpConnection;

class HttpServerShared {
public:
    HttpServerShared(HttpRouter r, TimeSource& t) : router(std::move(r)), time(t) {}
    HttpRouter router;
    TimeSource& time;
    int open = 0;
    qint64 highWater = 0;
    quint64 handled = 0;
    std::set<std::shared_ptr<HttpConnection>> connections;
};

class LimitedSslServer : public QSslServer {
public:
    using QSslServer::QSslServer;
    std::function<bool()> admit;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (admit && !admit()) {
            QTcpSocket refused;
            if (refused.setSocketDescriptor(descriptor)) refused.abort();
            return;
        }
        QSslServer::incomingConnection(descriptor);
    }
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
        const QHostAddress peer = socket->peerAddress();
        bool isV4 = false;
        const quint32 v4 = peer.toIPv4Address(&isV4);
        m_clientIp = isV4 ? QHostAddress(v4).toString() : peer.toString();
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

    QCoro::Task<QByteArray> readBlock() override
    {
        auto self = shared_from_this();
        if (m_closed) throw Error(QStringLiteral("Connection closed"));
        if (m_front.messageDone()) co_return QByteArray();
        if (m_continuePending) {
            m_continuePending = false;
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        QByteArray block;
        arm(kBodySilenceTimeout);
        while (true) {
            const std::size_t room = kMaxBodyBlock - static_cast<std::size_t>(block.size());
            const auto event = room > 0 ? m_front.advance(block, room) : HttpRequestFront::Event::body;
            noteBuffered(block.size());
            if (event == HttpRequestFront::Event::error) {
                shutdown(false);
                throw Error(QStringLiteral("Malformed request body"));
            }
            if (event == HttpRequestFront::Event::done) break;
            if (event == HttpRequestFront::Event::body) {
                if (static_cast<std::size_t>(block.size()) >= kMaxBodyBlock) break;
                continue;
            }
            if (pull()) {
                m_lastActivity = m_shared->time.now();
                continue;
            }
            if (!block.isEmpty()) break;
            if (m_closed || m_peerGone || m_timedOut) {
                const bool timedOut = m_timedOut;
                shutdown(false);
                throw Error(timedOut ? QStringLiteral("Request body timed out") : QStringLiteral("Connection closed"));
            }
            co_await waitForEvent();
        }
        disarm();
        co_return block;
    }

    bool complete() const override { return m_front.messageDone(); }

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

    // One deadline at a time: it fires once m_timeout passed since m_lastActivity.
    void arm(Millis timeout)
    {
        disarm();
        m_timedOut = false;
        m_timeout = timeout;
        m_lastActivity = m_shared->time.now();
        schedule(timeout);
    }
    void schedule(Millis delay)
    {
        std::weak_ptr<HttpConnection> weak = weak_from_this();
        m_deadline = m_shared->time.singleShot(delay, [weak] {
            auto self = weak.lock();
            if (!self) return;
            const Millis idle = self->m_shared->time.now() - self->m_lastActivity;
            if (idle < self->m_timeout) {
                self->schedule(self->m_timeout - idle);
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
            HttpResponse response = co_await m_shared->router.dispatch(request);
            m_continuePending = false;
            if (m_closed) co_return;
            const bool bodyDone = m_front.messageDone();
            const bool keepAlive = head.keepAlive && bodyDone;
            writeResponse(response, head.method == "HEAD", !keepAlive);
            if (!keepAlive) {
                co_await closeGracefully(!bodyDone);
                co_return;
            }
            m_front.next();
        }
    }

    QCoro::Task<bool> readHead(bool fresh)
    {
        // A new connection must send its header promptly; a kept-alive one may first idle.
        bool headerClock = fresh || m_front.started();
        arm(headerClock ? kHeaderTimeout : kKeepAliveIdleTimeout);
        while (true) {
            QByteArray none;
            const auto event = m_front.advance(none, 0);
            if (event == HttpRequestFront::Event::head) {
                disarm();
                co_return true;
            }
            if (event == HttpRequestFront::Event::error) {
                disarm();
                const bool tooLarge = m_front.error() == HttpFrontError::headerTooLarge;
                const int status = tooLarge ? 431 : 400;
                writeResponse(HttpResponse::text(status, QString::fromLatin1(httpReasonPhrase(status))), false, true);
                co_await closeGracefully(true);
                co_return false;
            }
            if (pull()) {
                if (!headerClock) {
                    headerClock = true;
                    arm(kHeaderTimeout);
                }
                continue;
            }
            if (m_closed || m_peerGone || m_timedOut) {
                shutdown(false);
                co_return false;
            }
            co_await waitForEvent();
        }
    }

    // Reads and drops what the client still sends for a short while, so that it reads our answer
    // before the close; then closes.
    QCoro::Task<> closeGracefully(bool drain)
    {
        if (drain && !m_closed) {
            qint64 discarded = 0;
            arm(kEarlyAnswerGrace);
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

    std::shared_ptr<HttpServerShared> m_shared;
    QPointer<QSslSocket> m_socket;
    HttpRequestFront m_front;
    std::coroutine_handle<> m_waiter;
    TimerHandle m_deadline;
    Millis m_timeout{0};
    Millis m_lastActivity{0};
    bool m_timedOut = false;
    bool m_peerGone = false;
    bool m_closed = false;
    bool m_continuePending = false;
    QString m_clientIp;
    std::optional<QString> m_fingerprint;
};

HttpServer::HttpServer(HttpRouter router, TimeSource& time, QObject* parent)
    : QObject(parent), m_shared(std::make_shared<HttpServerShared>(std::move(router), time))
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
    auto* listener = new LimitedSslServer(this);
    std::weak_ptr<HttpServerShared> weak = m_shared;
    listener->admit = [weak] {
        auto shared = weak.lock();
        return shared && shared->open < kMaxOpenConnections;
    };
    listener->setSslConfiguration(tls);
    // Our own deadline (on the injectable clock) governs; Qt's is only a backstop.
    listener->setHandshakeTimeout(static_cast<int>((kTlsHandshakeTimeout * 2).count()));
    listener->setMaxPendingConnections(kMaxOpenConnections);
    TimeSource& time = m_shared->time;
    connect(listener, &QSslServer::startedEncryptionHandshake, listener, [weak, &time](QSslSocket* socket) {
        if (auto shared = weak.lock()) ++shared->open;
        connect(socket, &QObject::destroyed, [weak] {
            if (auto shared = weak.lock()) --shared->open;
        });
        connect(socket, &QSslSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError) {
            if (!socket->isEncrypted()) socket->deleteLater();
        });
        QPointer<QSslSocket> guard(socket);
        // Bound to the socket, not to this server: the socket's own pointer guards it.
        time.singleShot(kTlsHandshakeTimeout,
                        [guard] {
                            if (guard && !guard->isEncrypted()) {
                                guard->abort();
                                guard->deleteLater();
                            }
                        })
            .detach();
    });
    connect(listener, &QSslServer::pendingConnectionAvailable, listener, [this, listener] {
        while (listener->hasPendingConnections()) {
            auto* socket = qobject_cast<QSslSocket*>(listener->nextPendingConnection());
            if (!socket) continue;
            auto connection = std::make_shared<HttpConnection>(m_shared, socket);
            m_shared->connections.insert(connection);
            connection->start();
        }
    });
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
            // Sockets still in their handshake belong to the listener.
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
