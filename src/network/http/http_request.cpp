/*
 * Turns a parsed request head and a body source into what a handler works with, and builds plain
 * answers. The constructor splits and decodes the target once, so path and query lookups only read
 * stored values. Body bytes are pulled on demand through HttpRequest::readBlock, which forwards to
 * the source and counts them; an empty block marks the end. Both text readers collect blocks
 * through readUpTo and then decode strictly: no value means too long, while bad text or an
 * unusable charset throws.
 */
#include "network/http/http_request.h"

#include "core/util/error.h"

#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

namespace loomtide {

QCoro::Task<QByteArray> MemoryBodySource::readBlock()
{
    // At the end this is zero, and the resulting empty block tells the reader to stop. Ten bytes
    // with a block size of 4 come out as 4, 4, 2, then empty.
    const qsizetype size = std::min<qsizetype>(static_cast<qsizetype>(m_blockSize), m_bytes.size() - m_pos);
    QByteArray block = m_bytes.mid(m_pos, size);
    m_pos += size;
    co_return block;
}

HttpRequest::HttpRequest(HttpRequestHead head, QString clientIp, std::optional<QString> clientFingerprint,
                         std::shared_ptr<HttpBodySource> body)
    : m_head(std::move(head)), m_clientIp(std::move(clientIp)), m_clientFingerprint(std::move(clientFingerprint)),
      m_body(std::move(body))
{
    // Refers to the member, because the head parameter has already been moved from.
    const QByteArray& target = m_head.target;
    const qsizetype mark = target.indexOf('?');
    // The split comes before the decoding, so an escaped "%3F" stays part of the path instead of
    // starting the query.
    m_path = QUrl::fromPercentEncoding(mark < 0 ? target : target.left(mark));
    if (mark >= 0) {
        const QUrlQuery query(QString::fromUtf8(target.mid(mark + 1)));
        for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
            m_query.append({key, value});
    }
}

bool HttpRequest::hasQuery(const QString& key) const
{
    return queryValue(key).has_value();
}

std::optional<QString> HttpRequest::queryValue(const QString& key) const
{
    for (const auto& [k, v] : m_query)
        if (k == key) return v;
    return std::nullopt;
}

QCoro::Task<QByteArray> HttpRequest::readBlock()
{
    QByteArray block = co_await m_body->readBlock();
    m_bodyBytesRead += static_cast<std::uint64_t>(block.size());
    co_return block;
}

HttpResponse HttpResponse::text(int status, const QString& text)
{
    return HttpResponse{status, {{"Content-Type", "text/plain; charset=utf-8"}}, text.toUtf8()};
}

HttpResponse HttpResponse::json(int status, const QByteArray& body)
{
    return HttpResponse{status, {{"Content-Type", "application/json"}}, body};
}

HttpResponse HttpResponse::empty(int status)
{
    return HttpResponse{status, {}, {}};
}

namespace {

// Reads until the end or until more than limit bytes arrived; none in the latter case.
QCoro::Task<std::optional<QByteArray>> readUpTo(HttpRequest& request, std::size_t limit)
{
    // A declared length above the limit is turned down before any block is pulled; a chunked body
    // declares none and is caught by the count below.
    if (request.contentLength() && *request.contentLength() > limit) co_return std::nullopt;
    QByteArray bytes;
    while (true) {
        QByteArray block = co_await request.readBlock();
        if (block.isEmpty()) break;
        bytes += block;
        // Checked after each block, so memory can pass the limit by up to one block. A body of
        // exactly limit bytes is accepted.
        if (static_cast<std::size_t>(bytes.size()) > limit) co_return std::nullopt;
    }
    co_return std::optional<QByteArray>(std::move(bytes));
}

QString decodeOrFail(const QByteArray& bytes, QStringDecoder decoder)
{
    if (!decoder.isValid()) throw Error(QStringLiteral("Unsupported charset"));
    QString text = decoder.decode(bytes);
    // The error state is only meaningful after decode has run.
    if (decoder.hasError()) throw Error(QStringLiteral("Malformed request body text"));
    return text;
}

// The charset parameter of a content type, if any.
std::optional<QByteArray> charsetOf(const std::optional<QByteArray>& contentType)
{
    if (!contentType) return std::nullopt;
    for (const QByteArray& part : contentType->split(';')) {
        const QByteArray item = part.trimmed();
        // Needs at least one character after the equals sign, so a bare "charset=" counts as no
        // charset.
        if (item.size() > 8 && item.left(8).compare("charset=", Qt::CaseInsensitive) == 0) {
            QByteArray value = item.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<QString>> readBodyLimited(HttpRequest& request, std::size_t limit)
{
    std::optional<QByteArray> bytes = co_await readUpTo(request, limit);
    if (!bytes) co_return std::nullopt;
    // Stateless makes a multi-byte sequence cut off at the end an error rather than state kept for
    // a later call.
    co_return decodeOrFail(*bytes, QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless));
}

QCoro::Task<std::optional<QString>> readBodyText(HttpRequest& request, std::size_t limit)
{
    std::optional<QByteArray> bytes = co_await readUpTo(request, limit);
    if (!bytes) co_return std::nullopt;
    const auto charset = charsetOf(request.header("Content-Type"));
    if (!charset) co_return decodeOrFail(*bytes, QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless));
    co_return decodeOrFail(*bytes, QStringDecoder(charset->constData(), QStringDecoder::Flag::Stateless));
}

} // namespace loomtide
