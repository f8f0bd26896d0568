// Bodies built to exhaust the server: nested as deep as the body limit allows, or one object as wide.

#include "server_fixture.h"

#include "core/model/api_route.h"
#include "fake_time_source.h"
#include "network/http/http_request.h"

#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;
using namespace std::chrono_literals;

namespace {

const QByteArray kMalformed = R"({"message":"Request body malformed"})";

// Repeats open and close around inner until the body would pass size bytes.
QByteArray nestedTo(std::size_t size, const QByteArray& before, const QByteArray& open, const QByteArray& inner,
                    const QByteArray& close, const QByteArray& after)
{
    const std::size_t fixed = static_cast<std::size_t>(before.size() + inner.size() + after.size());
    const std::size_t levels = (size - fixed) / static_cast<std::size_t>(open.size() + close.size());
    QByteArray body = before;
    body.reserve(static_cast<qsizetype>(size));
    for (std::size_t i = 0; i < levels; ++i)
        body += open;
    body += inner;
    for (std::size_t i = 0; i < levels; ++i)
        body += close;
    return body + after;
}

// The record's own members, then members nobody reads until the body would pass size bytes.
QByteArray widenedTo(std::size_t size, const QByteArray& members)
{
    QByteArray body = "{" + members;
    body.reserve(static_cast<qsizetype>(size));
    for (int i = 0;; ++i) {
        const QByteArray member = ",\"w" + QByteArray::number(i) + "\":" + QByteArray::number(i);
        if (static_cast<std::size_t>(body.size() + member.size()) + 1 > size) break;
        body += member;
    }
    return body + "}";
}

struct Route {
    const char* name;
    QString path;
    std::size_t limit;
    // A record of the route with its first field left open for a value, and what follows it.
    QByteArray fieldBefore, fieldAfter;
    // A valid record of the route, and what the server answers it.
    QByteArray record;
    int recordStatus;
};

class HostileBodiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(f.start());
        f.nearby.setDiscoverable(true);
    }

    FakeTimeSource time;
    ServerFixture f{identity(1), time};
};

} // namespace

TEST_F(HostileBodiesTest, DeepAndWideBodiesAreAnsweredAndTheServerGoesOn)
{
    const QByteArray peer = identity(2).certificateHash.toUtf8();
    const QByteArray info = R"({"alias":"Laptop","fingerprint":")" + peer + R"(","port":5000,"version":"L10"})";
    const std::vector<Route> routes = {
        {"hello", apiRoutePath(ApiRoute::hello), kSmallBodyLimit, R"({"alias":)",
         R"(,"fingerprint":")" + peer + R"(","port":5000,"version":"L10"})",
         R"("alias":"Laptop","fingerprint":")" + peer + R"(","port":5000,"version":"L10")", 200},
        // An unproven claim is refused only after the record decoded.
        {"pair", apiRoutePath(ApiRoute::pair), kSmallBodyLimit, R"({"info":{"alias":)",
         R"(,"fingerprint":")" + peer + R"(","port":5000,"version":"L10"},"pairId":"p"})",
         R"("info":{"alias":"Laptop","fingerprint":")" + peer + R"(","port":5000,"version":"L10"},"pairId":"p")", 404},
        {"notify", QStringLiteral("/corvel/vantor/notify"), kSmallBodyLimit, R"({"pairId":)", R"(,"code":1})",
         R"("pairId":"nobody","code":1)", 401},
        {"copy", apiRoutePath(ApiRoute::copy), kSmallBodyLimit, R"({"pairId":)", R"(,"copyId":"c"})",
         R"("pairId":"nobody","copyId":"c")", 401},
        {"paste", apiRoutePath(ApiRoute::paste), kPasteBodyLimit, R"({"pairId":)", R"(,"files":{}})",
         R"("pairId":"nobody","files":{"t":{"id":"t","fileName":"txt","size":0,"fileType":"text/plain",)"
         R"("preview":"hi"}})",
         401},
    };
    const QByteArray deepObject = R"({"a":)";

    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        // Just under the route's limit, which counts the body alone.
        const std::size_t size = route.limit - 16;
        struct Row {
            const char* name;
            QByteArray body;
            int status;
        };
        const std::vector<Row> rows = {
            {"arrays at the top", nestedTo(size, "", "[", "", "]", ""), 400},
            {"objects at the top", nestedTo(size, "", deepObject, "1", "}", ""), 400},
            {"arrays inside a field", nestedTo(size, route.fieldBefore, "[", "", "]", route.fieldAfter), 400},
            {"objects inside a field", nestedTo(size, route.fieldBefore, deepObject, "1", "}", route.fieldAfter), 400},
            {"a wide object", widenedTo(size, route.record), route.recordStatus},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            ASSERT_LE(static_cast<std::size_t>(row.body.size()), route.limit);
            const Answer answer = call(time, f.port(), "POST", route.path, row.body);
            EXPECT_EQ(answer.status, row.status);
            if (row.status == 400) {
                EXPECT_EQ(answer.body, kMalformed);
            }

            // The server answers the next request, and every budget is full again for the next row.
            const Answer next = call(time, f.port(), "GET", apiRoutePath(ApiRoute::info));
            EXPECT_EQ(next.status, 200);
            time.advance(60s);
        }
    }
}
