// libFuzzer target for the socket-free HTTP readers: arbitrary bytes, split at arbitrary points,
// must end in a request, an error or a wait for more, never in a crash or an unbounded buffer.
#include "network/http/http_front.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using loomtide::HttpAnswerFront;
using loomtide::HttpRequestFront;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    // The first byte picks the piece size, the second the body block size.
    const size_t step = 1 + data[0] % 64;
    const size_t maxBlock = 1 + data[1] * 257;
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    const size_t length = size - 2;

    HttpRequestFront request;
    size_t pos = 0;
    int requests = 0;
    while (true) {
        QByteArray block;
        const auto event = request.advance(block, maxBlock);
        if (static_cast<size_t>(block.size()) > maxBlock) abort();
        if (event == HttpRequestFront::Event::error) break;
        if (event == HttpRequestFront::Event::done) {
            if (++requests > 1000) break;
            request.next();
            continue;
        }
        if (event == HttpRequestFront::Event::needMore) {
            if (pos >= length) break;
            const size_t n = std::min(step, length - pos);
            request.append(bytes + pos, n);
            pos += n;
        }
    }

    HttpAnswerFront answer;
    for (size_t at = 0; at < length; at += step) {
        answer.append(bytes + at, std::min(step, length - at));
        if (answer.advance() == HttpAnswerFront::Event::error) return 0;
        if (static_cast<size_t>(answer.body().size()) > loomtide::kMaxAnswerBodyBytes) abort();
    }
    answer.finish();
    while (true) {
        const auto event = answer.advance();
        if (event == HttpAnswerFront::Event::needMore || event == HttpAnswerFront::Event::error ||
            event == HttpAnswerFront::Event::done)
            break;
    }
    return 0;
}
