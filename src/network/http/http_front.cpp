// The only place that includes Beast: it is heavy to compile.
#include "network/http/http_front.h"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

#include <limits>
#include <optional>

namespace loomtide {

namespace http = boost::beast::http;

namespace {

// Makes a deep copy, since the views point into the parser's storage, which a reset replaces.
QByteArray toBytes(boost::beast::string_view view)
{
    return QByteArray(view.data(), static_cast<qsizetype>(view.size()));
}

// Repeated names stay separate entries; a lookup with findHeader() returns the first of them.
template <typename Message>
HttpHeaders headersOf(const Message& message)
{
    HttpHeaders out;
    for (const auto& field : message)
        out.append({toBytes(field.name_string()), toBytes(field.value())});
    return out;
}

HttpFrontError classify(const boost::system::error_code& ec)
{
    if (ec == http::error::header_limit) return HttpFrontError::headerTooLarge;
    if (ec == http::error::body_limit) return HttpFrontError::bodyTooLarge;
    if (ec == http::error::partial_message) return HttpFrontError::unexpectedEnd;
    // Whatever is neither a limit nor an early end counts as a malformed message.
    return HttpFrontError::badMessage;
}

// Received bytes; consumed ones are dropped from the front lazily so the copy cost stays linear.
class InputBuffer {
public:
    void append(const char* data, std::size_t size)
    {
        // Moves the rest forward only when at least half is consumed, so no more bytes move than
        // were used up. With 100 bytes held, a position of 60 moves 40 bytes, while a position of
        // 30 moves none. Pointers from data() do not survive an append.
        if (m_pos > 0 && m_pos >= static_cast<std::size_t>(m_bytes.size()) / 2) {
            m_bytes.remove(0, static_cast<qsizetype>(m_pos));
            m_pos = 0;
        }
        m_bytes.append(data, static_cast<qsizetype>(size));
    }
    std::size_t size() const { return static_cast<std::size_t>(m_bytes.size()) - m_pos; }
    const char* data() const { return m_bytes.constData() + m_pos; }
    // n must not exceed size(), otherwise size() would wrap around.
    void consume(std::size_t n)
    {
        m_pos += n;
        if (m_pos == static_cast<std::size_t>(m_bytes.size())) {
            m_bytes.clear();
            m_pos = 0;
        }
    }

private:
    QByteArray m_bytes;
    std::size_t m_pos = 0;
};

// Beast 1.74 asserts that a chunk header after a chunk's data is parsed from at least 5 bytes. A valid
// message has at least 7 left at that point ("\r\n0\r\n\r\n"), so waiting for 5 never stalls one.
template <typename Parser>
bool waitForChunkBytes(const Parser& parser, std::size_t available)
{
    // chunked() has a meaning only after the header is done, hence the order. The rule can also
    // hold back the last few bytes of a chunk's data; they stay in the input and are parsed after
    // the next append.
    return parser.is_header_done() && parser.chunked() && !parser.is_done() && available < 5;
}

} // namespace

std::optional<QByteArray> findHeader(const HttpHeaders& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

QByteArray httpReasonPhrase(int status)
{
    // A code Beast does not know, such as 599, gives its placeholder text, which becomes
    // "Unknown".
    auto reason = http::obsolete_reason(static_cast<http::status>(status));
    return reason.empty() || reason == "<unknown-status>" ? QByteArray("Unknown") : toBytes(reason);
}

// ---- requests ----

struct HttpRequestFront::Impl {
    InputBuffer input;
    // A Beast parser handles one message, so each request gets a new one in place.
    std::optional<http::request_parser<http::buffer_body>> parser;
    HttpRequestHead head;
    // Set when Event::head was returned, which can be later than the header's being parsed.
    bool headReported = false;
    bool started = false;
    HttpFrontError error = HttpFrontError::none;
    QString errorDetail;

    // Prepares for the next message but keeps the input: bytes of a following request may already
    // be there, and then started is true at once. The error is kept as well, so a failed
    // connection stays failed.
    void reset()
    {
        parser.emplace();
        parser->header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
        // No limit here: uploads are unbounded streams, and each handler sets its own. (Beast 1.74
        // compares the length with an empty limit as if it were below every value, so "none" is the maximum.)
        parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        // Stops the parser after the header; the body has no storage to go to until advance()
        // provides a block.
        parser->eager(false);
        head = {};
        headReported = false;
        started = input.size() > 0;
    }

    HttpRequestFront::Event fail(const boost::system::error_code& ec)
    {
        error = classify(ec);
        errorDetail = QString::fromStdString(ec.message());
        return Event::error;
    }
};

HttpRequestFront::HttpRequestFront() : m_impl(std::make_unique<Impl>())
{
    m_impl->reset();
}
// Defined here because destroying the unique_ptr needs the complete Impl.
HttpRequestFront::~HttpRequestFront() = default;

void HttpRequestFront::append(const char* data, std::size_t size)
{
    if (size == 0) return;
    m_impl->input.append(data, size);
    m_impl->started = true;
}

std::size_t HttpRequestFront::buffered() const
{
    return m_impl->input.size();
}

// Returns one event per call: head once, then body as often as there is data, then done. Body
// bytes are appended to block, at most maxBlock of them per call, and an error is repeated on each
// later call.
HttpRequestFront::Event HttpRequestFront::advance(QByteArray& block, std::size_t maxBlock)
{
    Impl& d = *m_impl;
    if (d.error != HttpFrontError::none) return Event::error;
    auto& parser = *d.parser;

    if (!parser.is_header_done()) {
        if (d.input.size() == 0) return Event::needMore;
        boost::system::error_code ec;
        const std::size_t used = parser.put(boost::asio::const_buffer(d.input.data(), d.input.size()), ec);
        // Only what the parser took is dropped; an incomplete rest stays and is offered again
        // together with the next bytes.
        d.input.consume(used);
        if (ec == http::error::need_more) return Event::needMore;
        if (ec) return d.fail(ec);
        if (!parser.is_header_done()) return Event::needMore;
    }

    if (!d.headReported) {
        const auto& message = parser.get();
        d.head.method = toBytes(message.method_string());
        d.head.target = toBytes(message.target());
        // Beast packs the version into one number: 11 becomes 1 and 1.
        d.head.versionMajor = static_cast<int>(message.version() / 10);
        d.head.versionMinor = static_cast<int>(message.version() % 10);
        d.head.headers = headersOf(message);
        if (auto length = parser.content_length()) d.head.contentLength = *length;
        d.head.chunked = parser.chunked();
        d.head.keepAlive = parser.keep_alive();
        auto expect = findHeader(d.head.headers, "Expect");
        d.head.expectContinue = expect && expect->trimmed().compare("100-continue", Qt::CaseInsensitive) == 0;
        d.headReported = true;
        return Event::head;
    }

    if (parser.is_done()) return Event::done;
    // With maxBlock 0 the head can be read while the body stays untouched in the input.
    if (maxBlock == 0) return Event::needMore;

    // Chunk framing may need input without yielding body bytes; loop until bytes, the end, or a need for input.
    while (true) {
        if (parser.is_done()) return Event::done;
        if (d.input.size() == 0 || waitForChunkBytes(parser, d.input.size())) return Event::needMore;
        const auto before = block.size();
        // Lends the parser maxBlock bytes at the end of block and then cuts off what it left free.
        // With 10 bytes before, a maxBlock of 100 and 70 left free, 30 were written and block ends
        // at 40.
        block.resize(before + static_cast<qsizetype>(maxBlock));
        auto& body = parser.get().body();
        body.data = block.data() + before;
        body.size = maxBlock;
        body.more = true;
        boost::system::error_code ec;
        const std::size_t used = parser.put(boost::asio::const_buffer(d.input.data(), d.input.size()), ec);
        d.input.consume(used);
        const std::size_t written = maxBlock - body.size;
        block.resize(before + static_cast<qsizetype>(written));
        // The caller may reallocate block after this call, so the parser must not keep a pointer
        // into it.
        body.data = nullptr;
        body.size = 0;
        // A full block is no failure: the remaining input waits for the next call.
        if (ec == http::error::need_buffer) ec = {};
        if (ec && ec != http::error::need_more) return d.fail(ec);
        if (written > 0) return Event::body;
        if (parser.is_done()) return Event::done;
        // Without progress the loop would spin. A chunk header alone uses input but writes
        // nothing, so that case goes round again.
        if (ec == http::error::need_more || used == 0) return Event::needMore;
    }
}

const HttpRequestHead& HttpRequestFront::head() const
{
    return m_impl->head;
}
bool HttpRequestFront::headComplete() const
{
    return m_impl->headReported;
}
bool HttpRequestFront::messageDone() const
{
    // Waits for the head event too, so a request without a body does not count as done before its
    // head was reported.
    return m_impl->headReported && m_impl->parser->is_done();
}
bool HttpRequestFront::started() const
{
    return m_impl->started;
}
HttpFrontError HttpRequestFront::error() const
{
    return m_impl->error;
}
QString HttpRequestFront::errorDetail() const
{
    return m_impl->errorDetail;
}
// Meant for after messageDone(): unread body bytes are not skipped and would be parsed as the
// start of the next request.
void HttpRequestFront::next()
{
    m_impl->reset();
}

// ---- answers ----

struct HttpAnswerFront::Impl {
    InputBuffer input;
    // Collects the whole body in memory, which is why answers need maxBody while requests are
    // handed out in blocks.
    http::response_parser<http::string_body> parser;
    HttpAnswerHead head;
    std::size_t maxBody = kMaxAnswerBodyBytes;
    bool headReported = false;
    bool finished = false;
    QByteArray body;
    HttpFrontError error = HttpFrontError::none;
    QString errorDetail;

    HttpAnswerFront::Event fail(const boost::system::error_code& ec)
    {
        error = classify(ec);
        errorDetail = QString::fromStdString(ec.message());
        return Event::error;
    }
};

HttpAnswerFront::HttpAnswerFront(bool headRequest, std::size_t maxBody) : m_impl(std::make_unique<Impl>())
{
    m_impl->parser.header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
    m_impl->maxBody = maxBody;
    m_impl->parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    // The header first, so that a declared length is checked before any body byte is kept.
    m_impl->parser.eager(false);
    // An answer to HEAD may declare a length but carries no body, so the parser has to end at the
    // header. This must be set before the first byte is parsed.
    if (headRequest) m_impl->parser.skip(true);
}

HttpAnswerFront::~HttpAnswerFront() = default;

void HttpAnswerFront::append(const char* data, std::size_t size)
{
    if (size > 0) m_impl->input.append(data, size);
}

// Only notes the end; the next advance() first parses what is still buffered and then judges
// whether the message is complete.
void HttpAnswerFront::finish()
{
    m_impl->finished = true;
}

// Parses all usable input in one call, yet reports the head first. After Event::head the caller
// must call again, even without new bytes, to learn of the end and have the body copied.
HttpAnswerFront::Event HttpAnswerFront::advance()
{
    Impl& d = *m_impl;
    if (d.error != HttpFrontError::none) return Event::error;
    auto& parser = d.parser;
    while (!parser.is_done()) {
        if (d.input.size() == 0 || waitForChunkBytes(parser, d.input.size())) break;
        boost::system::error_code ec;
        const std::size_t used = parser.put(boost::asio::const_buffer(d.input.data(), d.input.size()), ec);
        d.input.consume(used);
        if (ec == http::error::need_more) break;
        if (ec) return d.fail(ec);
        // Beast 1.74 does not apply its body limit reliably; the bound is checked here, before the
        // body is read (declared length) and after every step (chunked or until the end).
        if (parser.is_header_done()) {
            const auto length = parser.content_length();
            // A declared length of 11 with a maxBody of 10 fails right after the header; a body
            // without a length fails after the step that passes the bound.
            if ((length && *length > d.maxBody) || parser.get().body().size() > d.maxBody)
                return d.fail(http::error::body_limit);
            // From here on the parser may take as much of the body as the input holds.
            parser.eager(true);
        }
        if (used == 0) break;
    }
    // The end of input completes a body that runs until the close, but is an error for an
    // unfinished length or chunk. If no byte was ever parsed, the branch below reports the same
    // early end itself.
    if (!parser.is_done() && d.finished && parser.got_some()) {
        boost::system::error_code ec;
        parser.put_eof(ec);
        if (ec) return d.fail(ec);
    } else if (!parser.is_done() && d.finished) {
        boost::system::error_code ec = http::error::partial_message;
        return d.fail(ec);
    }
    if (parser.is_header_done() && !d.headReported) {
        const auto& message = parser.get();
        d.head.status = static_cast<int>(message.result_int());
        d.head.headers = headersOf(message);
        if (auto length = parser.content_length()) d.head.contentLength = *length;
        d.head.chunked = parser.chunked();
        d.head.keepAlive = parser.keep_alive();
        d.headReported = true;
        return Event::head;
    }
    if (parser.is_done()) {
        // Copied once, so repeated calls after the end cost nothing.
        if (d.body.isEmpty() && !parser.get().body().empty()) {
            const auto& text = parser.get().body();
            d.body = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
        }
        return Event::done;
    }
    return Event::needMore;
}

const HttpAnswerHead& HttpAnswerFront::head() const
{
    return m_impl->head;
}
bool HttpAnswerFront::headComplete() const
{
    return m_impl->headReported;
}
bool HttpAnswerFront::messageDone() const
{
    // Can be true before advance() has returned done, and body() stays empty until it has.
    return m_impl->parser.is_done();
}
const QByteArray& HttpAnswerFront::body() const
{
    return m_impl->body;
}
HttpFrontError HttpAnswerFront::error() const
{
    return m_impl->error;
}
QString HttpAnswerFront::errorDetail() const
{
    return m_impl->errorDetail;
}

} // namespace loomtide
