/*
 * Gives network tests a server and clients that talk real TLS over loopback, plus two bare peers
 * for traffic a regular endpoint would not produce. HttpFixture ties server, clients and
 * fingerprint registry to one fake clock; startServer must run before url, which reads the
 * server's port. RawTlsClient and QuietTlsServer each replace one end with a socket whose bytes
 * the test controls. A request begun with startPending advances while the event loop runs, so a
 * test can act in between and read the outcome later.
 */
#pragma once

#include "core/model/stored_security_context.h"
#include "core/security/peer_fingerprint_registry.h"
#include "core/security/security_context.h"
#include "fake_time_source.h"
#include "network/client/peer_http_clients.h"
#include "network/http/http_client.h"
#include "network/http/http_server.h"
#include "run_task.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace loomtide::test {

// Identities made once per test binary: key generation is the slow part.
inline const StoredSecurityContext& identityA()
{
    // A static inside an inline function is one object for all source files of the binary,
    // generated when a test first asks for it.
    static const StoredSecurityContext context = createSecurityContext();
    return context;
}
inline const StoredSecurityContext& identityB()
{
    static const StoredSecurityContext context = createSecurityContext();
    return context;
}
inline const StoredSecurityContext& clientIdentity()
{
    static const StoredSecurityContext context = createSecurityContext();
    return context;
}

inline QSslConfiguration serverTls(const StoredSecurityContext& identity)
{
    return serverTlsConfiguration(toCertificatePem(identity.certificate), toPrivateKeyPem(identity.privateKey));
}

// The outcome of a request started without waiting for it.
template <typename T>
struct Pending {
    std::optional<T> value;
    std::exception_ptr failure;
    bool finished = false;
};

template <typename T>
std::shared_ptr<Pending<T>> startPending(QCoro::Task<T> task)
{
    // Coroutine and caller share ownership, so the slot outlives a test that drops its pointer
    // before the request ends.
    auto pending = std::make_shared<Pending<T>>();
    // The lambda captures nothing: parameters move into the coroutine frame, whereas captures
    // would die with the temporary lambda at the end of this statement while the coroutine may
    // still be suspended.
    [](QCoro::Task<T> t, std::shared_ptr<Pending<T>> p) -> QCoro::Task<> {
        try {
            T value = co_await std::move(t);
            p->value = std::move(value);
        } catch (...) {
            p->failure = std::current_exception();
        }
        // Set last and on both paths, so whoever sees it true finds value or failure already in
        // place.
        p->finished = true;
    }(std::move(task), pending);
    return pending;
}

// The request error a pending request ended with; fails the test when it succeeded.
template <typename T>
HttpRequestError requestErrorOf(const Pending<T>& pending)
{
    // Rethrowing is how the type behind an exception_ptr is found. A request that is still running
    // has no failure either, so it falls through and is reported as not failed.
    try {
        if (pending.failure) std::rethrow_exception(pending.failure);
    } catch (const HttpRequestError& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the request failed with another error: " << e.what();
        return HttpRequestError(HttpErrorKind::connectionError, QStringLiteral("none"));
    }
    ADD_FAILURE() << "the request did not fail";
    // ADD_FAILURE does not leave the function, so a placeholder has to be returned.
    return HttpRequestError(HttpErrorKind::connectionError, QStringLiteral("none"));
}

// A server on 127.0.0.1 with fake time, and clients made against it.
class HttpFixture : public ::testing::Test {
protected:
    void startServer(HttpRouter router, const StoredSecurityContext& identity = identityA(),
                     HttpServerLimits limits = {})
    {
        server = std::make_unique<HttpServer>(std::move(router), time, limits);
        // Port 0 lets the system pick a free port; url() asks the server for it afterwards.
        server->listen(QHostAddress::LocalHost, 0, serverTls(identity));
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:") + QString::number(server->port()) + path);
    }

    std::shared_ptr<HttpClient> makeClient(HttpClientOptions options = {})
    {
        return createTlsHttpClient(clientIdentity(), registry, options, time);
    }

    // Declared first because the registry is built from it and the server is handed it; members
    // die in reverse order, so the clock goes last.
    FakeTimeSource time;
    PeerFingerprintRegistry registry{time};
    std::unique_ptr<HttpServer> server;
};

// A bare TLS client that writes raw bytes and collects what comes back; from another loopback
// address (127.0.0.2...) it stands for another device.
class RawTlsClient {
public:
    explicit RawTlsClient(quint16 port, const QString& from = {})
    {
        // Binding has to precede connecting, since it fixes the source address the server sees.
        if (!from.isEmpty()) socket.bind(QHostAddress(from));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.setSslConfiguration(tls);
        QObject::connect(&socket, &QSslSocket::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QSslSocket::disconnected, [this] { closed = true; });
        QObject::connect(&socket, &QSslSocket::errorOccurred, [this](QAbstractSocket::SocketError) { failed = true; });
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }
    bool waitEncrypted()
    {
        // The wait also ends on an error or a close, hence the second look at the socket.
        return waitUntil([this] { return socket.isEncrypted() || failed || closed; }) && socket.isEncrypted();
    }
    bool waitClosed()
    {
        // A refused connection raises an error without a disconnected signal, so either flag
        // counts as the end.
        return waitUntil([this] { return closed || failed; }, 10000);
    }

    QSslSocket socket;
    QByteArray received;
    bool closed = false;
    bool failed = false;
};

// A TLS server on 127.0.0.1 that reads requests and answers only what the test writes: a peer
// that answers slowly, or never.
class QuietTlsServer : public QTcpServer {
public:
    explicit QuietTlsServer(const StoredSecurityContext& identity = identityA()) : m_tls(serverTls(identity))
    {
        listen(QHostAddress::LocalHost, 0);
    }

    // Requests whose head arrived.
    int requestsRead() const
    {
        // Each connection has one buffer and counts once when it holds the blank line ending an
        // HTTP head; a second request on the same connection does not raise the number.
        return static_cast<int>(std::count_if(m_requests.begin(), m_requests.end(),
                                              [](const QByteArray& r) { return r.contains("\r\n\r\n"); }));
    }
    // Writes on the latest connection and waits until the bytes left this side.
    bool send(const QByteArray& bytes)
    {
        QPointer<QSslSocket> socket = m_connections.empty() ? nullptr : m_connections.back();
        if (!socket) return false;
        socket->write(bytes);
        // Both counters matter: one holds plain bytes awaiting encryption, the other encrypted
        // bytes not yet handed to the system. A socket deleted meanwhile also ends the wait, as
        // the QPointer turns null.
        return waitUntil(
            [socket] { return !socket || (socket->bytesToWrite() == 0 && socket->encryptedBytesToWrite() == 0); });
    }
    void closeAll()
    {
        for (const auto& socket : m_connections)
            if (socket) socket->abort();
    }

protected:
    // The base class would wrap the descriptor in a plain QTcpSocket; this makes a TLS socket and
    // keeps it in the server's own list.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setSslConfiguration(m_tls);
        // The handler keeps an index, not a reference, because later connections can make the
        // vector move its elements.
        const std::size_t index = m_requests.size();
        m_requests.emplace_back();
        m_connections.emplace_back(socket);
        QObject::connect(socket, &QSslSocket::readyRead, socket,
                         [this, socket, index] { m_requests[index] += socket->readAll(); });
        socket->startServerEncryption();
    }

private:
    QSslConfiguration m_tls;
    // Entry i here and entry i of m_connections belong to the same connection; neither list
    // shrinks, so indexes stay valid.
    std::vector<QByteArray> m_requests;
    std::vector<QPointer<QSslSocket>> m_connections;
};

} // namespace loomtide::test
