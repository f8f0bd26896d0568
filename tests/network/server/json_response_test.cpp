/*
 * Checks the JSON text built from an optional message, code and body: a message is written with
 * its code if there is one, a body is used when there is no message, and with none of them the
 * result is an empty object.
 */
#include "network/server/json_response.h"

#include <gtest/gtest.h>

using namespace loomtide;

TEST(JsonResponseBodyTest, Forms)
{
    // The expected text is compared byte for byte, so member order counts. ordered_json keeps
    // insertion order; plain nlohmann::json would sort "files" before "sessionId".
    nlohmann::ordered_json body;
    body["sessionId"] = "abc";
    body["files"] = nlohmann::ordered_json::object();
    struct Case {
        std::optional<QString> message;
        std::optional<QString> code;
        std::optional<nlohmann::ordered_json> body;
        QByteArray expected;
    };
    const Case cases[] = {
        {QString("Too many requests"), std::nullopt, std::nullopt, R"({"message":"Too many requests"})"},
        {QString("Invalid token"), QString("TOKEN_INVALID"), std::nullopt,
         R"({"message":"Invalid token","code":"TOKEN_INVALID"})"},
        {std::nullopt, std::nullopt, std::nullopt, "{}"},
        {std::nullopt, std::nullopt, body, R"({"sessionId":"abc","files":{}})"},
        // A message wins over a body.
        {QString("OK"), std::nullopt, body, R"({"message":"OK"})"},
        {QString::fromUtf8("Gerät \"1\""), std::nullopt, std::nullopt,
         QString::fromUtf8(R"({"message":"Gerät \"1\""})").toUtf8()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonResponseBody(c.message, c.code, c.body), c.expected);
}
