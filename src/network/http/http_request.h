#pragma once

#include "network/http/http_front.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace loomtide {

// Where a request's body comes from: the connection, or memory.
class HttpBodySource {
public:
    virtual ~HttpBodySource() = default;
    // The next block of at most kMaxBodyBlock bytes; empty once the body ended. Fails when the
    // connection is lost or stays silent too long.
    virtual QCoro::Task<QByteArray> readBlock() = 0;
    virtual bool complete() const = 0;
    // The body is a stream of any length: no deadline for the whole of it, only for silence.
    virtual void streamBody() {}
};

// A body held in memory, handed out in blocks of at most blockSize bytes.
class MemoryBodySource final : public HttpBodySource {
public:
    explicit MemoryBodySource(QByteArray bytes, std::size_t blockSize = kMaxBodyBlock)
        : m_bytes(std::move(bytes)), m_blockSize(blockSize)
    {}
    QCoro::Task<QByteArray> readBlock() override;
    bool complete() const override { return m_pos >= m_bytes.size(); }

private:
    QByteArray m_bytes;
    std::size_t m_blockSize;
    qsizetype m_pos = 0;
};

using QueryItems = QList<std::pair<QString, QString>>;

// A request as a handler sees it; the body is pulled block by block, as far as the handler wants.
class HttpRequest {
public:
    HttpRequest(HttpRequestHead head, QString clientIp, std::optional<QString> clientFingerprint,
                std::shared_ptr<HttpBodySource> body);

    const QByteArray& method() const { return m_head.method; }
    // The decoded path, without the query.
    const QString& path() const { return m_path; }
    const QueryItems& query() const { return m_query; }
    bool hasQuery(const QString& key) const;
    // The first value of the key, if present (an empty text for "?announce").
    std::optional<QString> queryValue(const QString& key) const;
    const HttpHeaders& headers() const { return m_head.headers; }
    std::optional<QByteArray> header(const QByteArray& name) const { return findHeader(m_head.headers, name); }
    const HttpRequestHead& head() const { return m_head; }
    std::optional<std::uint64_t> contentLength() const { return m_head.contentLength; }

    // The textual IPv4 address of the connecting client ("192.168.1.20").
    const QString& clientIp() const { return m_clientIp; }
    // The fingerprint of the certificate the client presented in the handshake, if it presented one.
    const std::optional<QString>& clientFingerprint() const { return m_clientFingerprint; }

    QCoro::Task<QByteArray> readBlock();
    // See HttpBodySource::streamBody; the router calls it for routes that take a stream.
    void streamBody() { m_body->streamBody(); }
    bool bodyComplete() const { return m_body->complete(); }
    std::uint64_t bodyBytesRead() const { return m_bodyBytesRead; }

private:
    HttpRequestHead m_head;
    QString m_path;
    QueryItems m_query;
    QString m_clientIp;
    std::optional<QString> m_clientFingerprint;
    std::shared_ptr<HttpBodySource> m_body;
    std::uint64_t m_bodyBytesRead = 0;
};

// An answer. A handler that answers before reading the whole body gets "Connection: close" added.
struct HttpResponse {
    int status = 200;
    HttpHeaders headers;
    QByteArray body;

    static HttpResponse text(int status, const QString& text);
    // body is JSON text; the content type is "application/json".
    static HttpResponse json(int status, const QByteArray& body);
    static HttpResponse empty(int status);
};

// The bound of reader A: "hello", "pair", "notify" and "copy" bodies are far smaller.
inline constexpr std::size_t kSmallBodyLimit = 65536;
// The bound of reader B ("paste"): inline texts of up to 1024 characters and file descriptors fit many
// times over, and it stops a client from filling the memory.
inline constexpr std::size_t kPasteBodyLimit = 1024 * 1024;

// Reader A: the body as strict UTF-8 text, or none when it is longer than limit (declared or read);
// it stops reading as soon as the limit is passed. Malformed UTF-8 fails.
QCoro::Task<std::optional<QString>> readBodyLimited(HttpRequest& request, std::size_t limit = kSmallBodyLimit);

// Reader B: the whole body as text in the charset the content type names (UTF-8 when none), or none
// above limit. Malformed text or an unknown charset fails.
QCoro::Task<std::optional<QString>> readBodyText(HttpRequest& request, std::size_t limit = kPasteBodyLimit);

} // namespace loomtide
