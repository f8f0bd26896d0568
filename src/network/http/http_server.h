#pragma once

#include "core/util/time_source.h"
#include "network/http/http_router.h"

#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <memory>

namespace loomtide {

// Limits a peer never notices; each stops a client from holding resources for nothing.
// A TLS handshake takes milliseconds; a client stuck in it is gone.
inline constexpr Millis kTlsHandshakeTimeout{5'000};
// A request header arrives in one go; a trickle is an attack, not a peer.
inline constexpr Millis kHeaderTimeout{30'000};
// Silence while a handler waits for body bytes: the peer is gone.
inline constexpr Millis kBodySilenceTimeout{120'000};
// A keep-alive connection idle between requests.
inline constexpr Millis kKeepAliveIdleTimeout{60'000};
// Far above what peers open at once (6 per peer), well below the process's descriptors.
inline constexpr int kMaxOpenConnections = 256;
// After an early answer the unread body is drained this long or this much, so the client reads
// the answer instead of a reset.
inline constexpr Millis kEarlyAnswerGrace{1'000};
inline constexpr qint64 kEarlyAnswerGraceBytes = 1024 * 1024;
// The TLS socket's own buffer: a connection holds at most a body block plus one read
// (kSocketReadChunk).
inline constexpr qint64 kSocketReadBuffer = 256 * 1024;

// The TLS settings of the server: this device's certificate and key; a client certificate is requested
// but not required, and every request carries the fingerprint of the one presented.
QSslConfiguration serverTlsConfiguration(const QString& certificatePem, const QString& privateKeyPem);

class HttpServerShared;

// Our HTTP/1.1 server over TLS: a router served on every accepted connection, with keep-alive,
// streamed request bodies and the limits above, all on the one event loop.
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(HttpRouter router, TimeSource& time = systemTime(), QObject* parent = nullptr);
    ~HttpServer() override;

    // Binds and starts serving; fails with the bind error's text.
    void listen(const QHostAddress& address, quint16 port, const QSslConfiguration& tls);
    bool isListening() const;
    quint16 port() const;
    // Closes the listener and drops every open connection at once.
    void close();

    int openConnections() const;
    // The most bytes any connection held at once (unparsed input plus the body block being filled).
    qint64 bufferHighWater() const;
    // Requests whose handler ran, for tests and diagnostics.
    quint64 handledRequests() const;

private:
    std::shared_ptr<HttpServerShared> m_shared;
    class LimitedSslServer* m_listener = nullptr;
};

} // namespace loomtide
