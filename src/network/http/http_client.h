#pragma once

#include "core/util/async.h"
#include "core/util/error.h"
#include "core/util/time_source.h"
#include "network/http/http_front.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QIODevice>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace loomtide {

// What callers branch on when a request fails.
enum class HttpErrorKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    connectionError,
    cancelled,
    badAnswer,
    status
};

// An answer as the client received it.
struct HttpAnswer {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    // The fingerprint of the certificate the server presented.
    std::optional<QString> peerFingerprint;
    // The body decoded, when the content type is "application/json" and it parses.
    std::optional<nlohmann::ordered_json> json;

    QString text() const { return QString::fromUtf8(body); }
    std::optional<QByteArray> header(const QByteArray& name) const { return findHeader(headers, name); }
};

// A failed request; an answer outside 200..299 arrives as kind status with the answer.
class HttpRequestError : public Error {
public:
    HttpRequestError(HttpErrorKind kind, const QString& message, std::optional<HttpAnswer> answer = std::nullopt)
        : Error(message), m_kind(kind), m_answer(std::move(answer))
    {}
    HttpErrorKind kind() const { return m_kind; }
    const std::optional<HttpAnswer>& answer() const { return m_answer; }

private:
    HttpErrorKind m_kind;
    std::optional<HttpAnswer> m_answer;
};

struct HttpClientOptions {
    // From the start of the connection to the end of the TLS handshake; none: no limit.
    std::optional<Millis> connectTimeout;
    // The longest time without sending progress while the request goes out.
    std::optional<Millis> sendTimeout;
    // The longest wait for the answer to begin, and without progress while it arrives.
    std::optional<Millis> receiveTimeout;
    // The longest silence inside an answer that already began.
    Millis idleTimeout{15'000};
    // The receive time-out instead bounds the whole answer, from the request's last byte to the
    // answer's last byte, and the idle time-out does not apply: a peer that trickles a small answer
    // cannot hold the connection.
    bool receiveTimeoutIsDeadline = false;
    // Kept for the callers' table; no Accept-Encoding is ever sent and a compressed answer is a bad answer.
    bool autoDecompress = true;
    // Further requests to the same host and port wait for a free connection.
    int maxConnectionsPerHost = 6;
};

// Decides on the server's certificate during the request's own handshake, before a request byte goes out:
// against the fingerprint the request expects, or by the registry's rule when it expects none.
using CertificateCheck = std::function<bool(const QSslCertificate& certificate, const QString& host, quint16 port,
                                            const std::optional<QString>& expectedFingerprint)>;

// A body read from a device (a file) while it is sent; without a length it is sent chunked.
struct HttpBodyStream {
    std::shared_ptr<QIODevice> device;
    std::optional<qint64> length;
    qint64 chunkSize = 256 * 1024;
};

struct HttpClientRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    std::optional<HttpBodyStream> stream;
    // Body bytes the peer took so far and the total (-1 when unknown).
    std::function<void(qint64 sent, qint64 total)> onProgress;
    std::optional<CancelToken> cancel;
    std::optional<QString> expectedFingerprint;
};

class HttpClientShared;

// Our HTTP/1.1 client over TLS: one connection per request, with its own time-outs on the injectable
// clock, this device's certificate as client identity, and the certificate check on every handshake.
class HttpClient {
public:
    // tls carries the client identity (certificate chain and key); no roots are trusted.
    HttpClient(HttpClientOptions options, QSslConfiguration tls, CertificateCheck check,
               TimeSource& time = systemTime());
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The answer for 2xx; HttpRequestError otherwise.
    QCoro::Task<HttpAnswer> send(HttpClientRequest request);

    // Drops every request in flight (they fail with a connection error).
    void abortAll();

    const HttpClientOptions& options() const;
    // Connections open now, and requests waiting for one.
    int activeConnections() const;

private:
    std::shared_ptr<HttpClientShared> m_shared;
};

// A certificate check that accepts any certificate (only for the own server on 127.0.0.1).
CertificateCheck acceptAnyCertificate();

} // namespace loomtide
