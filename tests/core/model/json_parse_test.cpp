#include "core/model/json_codec.h"
#include "core/model/paste_request_dto.h"
#include "core/model/paste_response_dto.h"

#include <gtest/gtest.h>

namespace loomtide {
namespace {

Json parse(const std::string& text)
{
    return parseJsonText(QByteArray::fromStdString(text), "Test");
}

std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

std::string fileJson(const std::string& id, const std::string& name)
{
    return R"({"id":")" + id + R"(","fileName":")" + name + R"(","size":1,"fileType":"image/png"})";
}

// Peers and stored files rely on how a repeated key reads: it keeps the place of its first
// occurrence and takes the value of its last.
TEST(JsonParseTest, RepeatedKeysKeepTheFirstPlaceAndTheLastValue)
{
    const Json flat = parse(R"({"a":1,"b":2,"a":3})");
    EXPECT_EQ(keysOf(flat), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(flat.dump(), R"({"a":3,"b":2})");

    const Json kinds = parse(R"({"a":{"x":[1,{"y":2}]},"b":[],"a":"s","c":{"d":1,"d":{"e":null}},"b":[4]})");
    EXPECT_EQ(kinds.dump(), R"({"a":"s","b":[4],"c":{"d":{"e":null}}})");

    const Json inArray = parse(R"([{"k":1,"k":2},{"k":3}])");
    EXPECT_EQ(inArray.dump(), R"([{"k":2},{"k":3}])");

    const PasteRequestDto dto = PasteRequestDto::fromJson(
        parse(R"({"pairId":"p1","files":{"x":)" + fileJson("x", "first.png") + R"(,"y":)" + fileJson("y", "y.png") +
              R"(,"x":)" + fileJson("x", "last.png") + R"(},"pairId":"p2"})"));
    EXPECT_EQ(dto.pairId, "p2");
    EXPECT_EQ(dto.files.keys(), (std::vector<QString>{"x", "y"}));
    EXPECT_EQ(dto.files.find("x")->fileName, "last.png");
}

} // namespace
} // namespace loomtide
