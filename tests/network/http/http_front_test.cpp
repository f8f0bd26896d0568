/*
 * Feeds bytes by hand to the incremental HTTP parsers for requests and answers, with no socket
 * involved. A parser is given bytes with append() and asked with advance() for its next event
 * until it wants more input, is done or reports an error. The request parser hands out the body in
 * blocks, the answer parser gathers it. A finished request must be followed by next() before the
 * one behind it can be read.
 */
#include "network/http/http_front.h"

#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

using Event = HttpRequestFront::Event;

// Feeds the bytes in pieces of `step` and collects the body of one request.
struct Collected {
    bool head = false;
    bool done = false;
    // Stays none when the input merely ran out, so an incomplete message shows as neither done nor
    // failed.
    HttpFrontError error = HttpFrontError::none;
    QByteArray body;
    qsizetype largestBlock = 0;
};

// Drains every event the parser can give before adding the next piece, so bytes are appended only
// when it asks for more. Returns at done, at an error, or when the input is used up.
Collected collect(HttpRequestFront& front, const QByteArray& bytes, qsizetype step,
                  std::size_t maxBlock = kMaxBodyBlock)
{
    Collected out;
    qsizetype pos = 0;
    while (true) {
        QByteArray block;
        const Event event = front.advance(block, maxBlock);
        if (event == Event::head) {
            out.head = true;
            continue;
        }
        if (event == Event::body) {
            out.largestBlock = std::max(out.largestBlock, block.size());
            out.body += block;
            continue;
        }
        if (event == Event::done) {
            out.done = true;
            return out;
        }
        if (event == Event::error) {
            out.error = front.error();
            return out;
        }
        if (pos >= bytes.size()) return out;
        // mid() stops at the end of the array, so the last piece may be shorter than the step.
        front.append(bytes.mid(pos, step));
        pos += step;
    }
}

TEST(HttpRequestFront, ParsesDeclaredAndChunkedBodiesInAnySplit)
{
    const QByteArray declared =
        "POST /corvel/vantor/upload?fileId=a&token=b HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\n"
        "hello world";
    // Chunks of 5 and 6 bytes give the same 11-byte body as the declared message; the extension
    // after the second size must be ignored.
    const QByteArray chunked = "POST /p HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                               "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n";
    for (const QByteArray& message : {declared, chunked}) {
        // Steps of 1, 3 and 7 split line ends, header names and chunk sizes between appends; 1000
        // delivers the whole message at once.
        for (qsizetype step : {1, 3, 7, 1000}) {
            SCOPED_TRACE(step);
            HttpRequestFront front;
            const Collected got = collect(front, message, step);
            EXPECT_TRUE(got.head);
            EXPECT_TRUE(got.done);
            EXPECT_EQ(got.body, "hello world");
            EXPECT_EQ(front.head().method, "POST");
        }
    }
    HttpRequestFront front;
    collect(front, declared, 1000);
    EXPECT_EQ(front.head().target, "/corvel/vantor/upload?fileId=a&token=b");
    EXPECT_EQ(front.head().contentLength, 11u);
    EXPECT_FALSE(front.head().chunked);
}

TEST(HttpRequestFront, HandsOutBlocksNoLargerThanAsked)
{
    const QByteArray body(10'000, 'z');
    HttpRequestFront front;
    const Collected got =
        collect(front, "POST / HTTP/1.1\r\nContent-Length: 10000\r\n\r\n" + body, 4096, /*maxBlock=*/1000);
    EXPECT_TRUE(got.done);
    EXPECT_EQ(got.body, body);
    // Exactly 1000: blocks are capped at the requested size and also reach it, although the input
    // comes in pieces of 4096.
    EXPECT_EQ(got.largestBlock, 1000);
}

TEST(HttpRequestFront, KeepsPipelinedRequestsApart)
{
    HttpRequestFront front;
    front.append(
        QByteArray("GET /a HTTP/1.1\r\nHost: x\r\n\r\nGET /b HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    QByteArray block;
    ASSERT_EQ(front.advance(block), Event::head);
    EXPECT_EQ(front.head().target, "/a");
    EXPECT_TRUE(front.head().keepAlive);
    // Without a body, done follows the head directly and no body event comes between.
    EXPECT_EQ(front.advance(block), Event::done);
    // Moves on to the second request while keeping its bytes, which arrived in the same append;
    // started() is therefore already true.
    front.next();
    EXPECT_TRUE(front.started());
    ASSERT_EQ(front.advance(block), Event::head);
    EXPECT_EQ(front.head().target, "/b");
    // HTTP/1.1 connections persist by default, so only the second request's Connection header
    // turns this off.
    EXPECT_FALSE(front.head().keepAlive);
}

TEST(HttpRequestFront, RefusesBadMessages)
{
    struct Case {
        QByteArray bytes;
        HttpFrontError error;
    };
    // The second case never ends its header, so the size limit must act without waiting for the
    // blank line. Two different lengths, or a length together with chunked, leave the end of the
    // body ambiguous and are refused.
    const QList<Case> cases = {
        {"GET / HTTP/1.1\r\nX: " + QByteArray(81 * 1024, 'a') + "\r\n\r\n", HttpFrontError::headerTooLarge},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(81 * 1024, 'a'), HttpFrontError::headerTooLarge},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", HttpFrontError::badMessage},
        {"POST / HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", HttpFrontError::badMessage},
        {"GET / HTTP/1.1\r\nBad Header\r\n\r\n", HttpFrontError::badMessage},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzzzzzz\r\n", HttpFrontError::badMessage},
        {"\x16\x03\x01 binary", HttpFrontError::badMessage},
    };
    for (const auto& c : cases) {
        // Cut to 60 bytes because two of the messages are over 81 KiB long.
        SCOPED_TRACE(c.bytes.left(60).toStdString());
        HttpRequestFront front;
        EXPECT_EQ(collect(front, c.bytes, 4096).error, c.error);
    }
}

TEST(HttpAnswerFront, ReadsAnswersAndBoundsThem)
{
    {
        HttpAnswerFront front;
        front.append(QByteArray(
            "HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"));
        EXPECT_EQ(front.advance(), HttpAnswerFront::Event::head);
        EXPECT_EQ(front.head().status, 413);
        // No body event comes first: the answer parser collects the body itself and offers it
        // through body().
        EXPECT_EQ(front.advance(), HttpAnswerFront::Event::done);
        EXPECT_EQ(front.body(), "{}");
    }
    {
        // Without a length the answer ends with the connection.
        HttpAnswerFront front;
        front.append(QByteArray("HTTP/1.1 200 OK\r\n\r\nabc"));
        EXPECT_EQ(front.advance(), HttpAnswerFront::Event::head);
        EXPECT_EQ(front.advance(), HttpAnswerFront::Event::needMore);
        // Tells the parser that the connection ended, which here completes the answer.
        front.finish();
        EXPECT_EQ(front.advance(), HttpAnswerFront::Event::done);
        EXPECT_EQ(front.body(), "abc");
    }
    {
        HttpAnswerFront front;
        // Only the header is supplied, so the declared length alone, one over the limit, must
        // cause the error, and in place of the head event.
        front.append("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kMaxAnswerBodyBytes + 1) + "\r\n\r\n");
        EXPECT_EQ(front.advance(), HttpAnswerFront::Event::error);
        EXPECT_EQ(front.error(), HttpFrontError::bodyTooLarge);
    }
    {
        HttpAnswerFront front;
        front.append("HTTP/1.1 200 OK\r\nX: " + QByteArray(81 * 1024, 'a'));
        EXPECT_EQ(front.advance(), HttpAnswerFront::Event::error);
        EXPECT_EQ(front.error(), HttpFrontError::headerTooLarge);
    }
    {
        HttpAnswerFront front;
        front.append(QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"));
        // Only 3 of the 10 declared bytes came, so here the end of the connection means a
        // truncated answer, not a complete one.
        front.finish();
        // The result of this first call is not checked; the error must come from the second.
        front.advance();
        EXPECT_EQ(front.advance(), HttpAnswerFront::Event::error);
    }
}

} // namespace
} // namespace loomtide::test
