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
// A TLS handshake takes milliseconds; a client stuck in it is gone. Only the client's delay counts:
// a hello this server has not yet read or begun, its loop being busy, is not a stuck client.
inline constexpr Millis kTlsHandshakeTimeout{5'000};
// From a request's first byte until its body is complete (uploads excepted): a header arrives in one
// go, and the largest prompt body, a 1 MiB paste, takes 30 s only below 35 KB/s. A trickle is an
// attack, not a peer. Never covers the handler or the answer.
inline constexpr Millis kRequestTimeout{30'000};
// Silence while a streamed body (an upload) is read: the peer is gone.
inline constexpr Millis kBodySilenceTimeout{120'000};
// A keep-alive connection idle between requests. Our own clients open a connection per request, so
// a kept connection is a foreign client's; it must not hold a slot for long.
inline constexpr Millis kKeepAliveIdleTimeout{5'000};
// Far above what peers open at once (6 per peer), well below the process's descriptors.
inline constexpr int kMaxOpenConnections = 256;
// A peer opens at most 6 connections per host on each of its three clients (18), and a few devices
// may share one address behind a router; one address alone cannot fill the server.
inline constexpr int kMaxConnectionsPerAddress = 32;
// After an early answer the unread body is drained this long or this much, so the client reads
// the answer instead of a reset.
inline constexpr Millis kEarlyAnswerGrace{1'000};
inline constexpr qint64 kEarlyAnswerGraceBytes = 1024 * 1024;
// The TLS socket's own buffer: a connection holds at most a body block plus one read
// (kSocketReadChunk).
inline constexpr qint64 kSocketReadBuffer = 256 * 1024;
// Refused connections are logged once per address in this span, not once each.
inline constexpr Millis kRefusalLogInterval{60'000};
// TLS handshakes begun in one turn of the event loop. Each costs a signature with this device's key
// and a TLS context of its own (2-3 ms); a burst of 256 reconnects begun at once held the window
// for half a second. Four keep a turn near 10 ms while hundreds a second still get through.
inline constexpr int kHandshakesPerTurn = 4;
// Connections accepted in one turn: admitting or refusing one costs tens of microseconds, and a host
// that reconnects at once can keep a listener that accepts all it finds busy for a tenth of a second.
inline constexpr int kAcceptsPerTurn = 64;

// How long a full server leaves a new connection to make its request before it may close it for a
// newcomer that holds no fewer. A peer sends its request right after its handshake, and with the
// whole listen queue waiting for its turn (4 handshakes a turn) a handshake begins within about
// 0.6 s; 1.5 s leaves room for a busy machine. It also bounds the churn a host that reopens at once
// can force: every connection it gets lives this long, so at most a slot's worth of handshakes per
// 1.5 s.
inline constexpr Millis kConnectionGrace{1'500};

// How many connections the server holds; the real server uses the defaults. When all are taken, an
// address holding at least two fewer than the address holding the most gets in by closing that
// address's oldest connection still in its handshake or waiting for the client's bytes; failing that,
// the longest-idle keep-alive connection is closed; failing that, the connection waiting longest since
// its accept (in its handshake or waiting for the client's bytes) once it is older than
// kConnectionGrace. An address refused or closed for room within kConnectionGrace gets no room by that
// last rule: a host that reopens at once would take every place as soon as it passed its grace.
struct HttpServerLimits {
    int maxOpenConnections = kMaxOpenConnections;
    int maxConnectionsPerAddress = kMaxConnectionsPerAddress;
    // Connections from this machine (the readiness probe, a second start) are never refused by address.
    bool exemptLoopback = true;
};

// The TLS settings of the server: this device's certificate and key; a client certificate is requested
// but not required, and every request carries the fingerprint of the one presented.
QSslConfiguration serverTlsConfiguration(const QString& certificatePem, const QString& privateKeyPem);

class HttpServerShared;

// Our HTTP/1.1 server over TLS: a router served on every accepted connection, with keep-alive,
// streamed request bodies and the limits above, all on the one event loop.
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(HttpRouter router, TimeSource& time = systemTime(), HttpServerLimits limits = {},
                        QObject* parent = nullptr);
    ~HttpServer() override;

    // Binds and starts serving; fails with the bind error's text.
    void listen(const QHostAddress& address, quint16 port, const QSslConfiguration& tls);
    bool isListening() const;
    quint16 port() const;
    // Closes the listener and drops every open connection at once.
    void close();

    // Connections admitted and not yet closed, handshakes (begun or waiting for their turn) included.
    int openConnections() const;
    // The most bytes any connection held at once (unparsed input plus the body block being filled).
    qint64 bufferHighWater() const;
    // Requests whose handler ran, for tests and diagnostics.
    quint64 handledRequests() const;

private:
    std::shared_ptr<HttpServerShared> m_shared;
    class TlsListener* m_listener = nullptr;
};

} // namespace loomtide
