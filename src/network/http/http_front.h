#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace loomtide {

// Limits a peer never notices in normal use; they only stop a peer from exhausting memory.
// Request or answer headers above this size are refused (431 on the server, a bad answer on the client).
inline constexpr std::size_t kMaxHeaderBytes = 80 * 1024;
// The largest body block handed out at once: uploads reach the disk in blocks of at most this size.
inline constexpr std::size_t kMaxBodyBlock = 1024 * 1024;
// One read from a socket, on either end of a connection.
inline constexpr qint64 kSocketReadChunk = 64 * 1024;
// An answer body above this size is a bad answer: no peer answer comes near it.
inline constexpr std::size_t kMaxAnswerBodyBytes = 1024 * 1024;

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The value of the first header of that name (compared case-insensitively), if any.
std::optional<QByteArray> findHeader(const HttpHeaders& headers, const QByteArray& name);

// The parts of a request known once its header is complete.
struct HttpRequestHead {
    QByteArray method;
    QByteArray target;
    int versionMajor = 1;
    int versionMinor = 1;
    HttpHeaders headers;
    std::optional<std::uint64_t> contentLength;
    bool chunked = false;
    // Whether the connection may serve another request after this one.
    bool keepAlive = true;
    bool expectContinue = false;
};

struct HttpAnswerHead {
    int status = 0;
    HttpHeaders headers;
    std::optional<std::uint64_t> contentLength;
    bool chunked = false;
    bool keepAlive = true;
};

// Why a message could not be read.
enum class HttpFrontError { none, headerTooLarge, badMessage, bodyTooLarge, unexpectedEnd };

// The socket-free request reader of the server: bytes go in, the request head, body blocks and the
// end of each request come out. One instance serves every request of a keep-alive connection.
class HttpRequestFront {
public:
    enum class Event { needMore, head, body, done, error };

    HttpRequestFront();
    ~HttpRequestFront();
    HttpRequestFront(const HttpRequestFront&) = delete;
    HttpRequestFront& operator=(const HttpRequestFront&) = delete;

    // Appends bytes received from the peer.
    void append(const char* data, std::size_t size);
    void append(const QByteArray& bytes) { append(bytes.constData(), static_cast<std::size_t>(bytes.size())); }
    // Bytes received but not yet parsed.
    std::size_t buffered() const;

    // Advances the parser. head: head() is ready. body: bytes (at most maxBlock) were appended to block.
    // done: the current request ended (call next() before the following one). needMore: append more.
    Event advance(QByteArray& block, std::size_t maxBlock = kMaxBodyBlock);

    const HttpRequestHead& head() const;
    bool headComplete() const;
    bool messageDone() const;
    // Whether any byte of the current request arrived.
    bool started() const;
    HttpFrontError error() const;
    // Parser's description of the error, for logs.
    QString errorDetail() const;
    // Starts the next request of the connection; bytes already buffered belong to it.
    void next();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The socket-free answer reader of the client, with the header and body bounds above.
class HttpAnswerFront {
public:
    enum class Event { needMore, head, done, error };

    // headRequest: the answer has no body whatever its headers say.
    explicit HttpAnswerFront(bool headRequest = false, std::size_t maxBody = kMaxAnswerBodyBytes);
    ~HttpAnswerFront();
    HttpAnswerFront(const HttpAnswerFront&) = delete;
    HttpAnswerFront& operator=(const HttpAnswerFront&) = delete;

    void append(const char* data, std::size_t size);
    void append(const QByteArray& bytes) { append(bytes.constData(), static_cast<std::size_t>(bytes.size())); }
    // The peer closed its side: an answer without a length ends here.
    void finish();

    // head is reported once, then done when the whole body is in body().
    Event advance();

    const HttpAnswerHead& head() const;
    bool headComplete() const;
    bool messageDone() const;
    const QByteArray& body() const;
    HttpFrontError error() const;
    QString errorDetail() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// "OK", "Not Found"... for a status line.
QByteArray httpReasonPhrase(int status);

} // namespace loomtide
