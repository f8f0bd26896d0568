/*
 * Checks how JSON text becomes ordered values and then pairing and paste records. There are two
 * ways in: parseJson answers a refused text with an empty optional, while the local parse helper
 * goes through parseJsonText and expects JsonDecodeError. Small helpers build long texts by
 * repetition, and the limits on depth and on container count are tried at the last accepted size
 * and one step past it, computed from the constants. The remaining tests compare key order,
 * repeated keys and whole round trips.
 */
#include "core/model/json_codec.h"
#include "core/model/pair_dto.h"
#include "core/model/paste_request_dto.h"
#include "core/model/paste_response_dto.h"

#include <gtest/gtest.h>

namespace loomtide {
namespace {

// The byte array takes over every byte of the string, so invalid UTF-8 reaches the reader
// unchanged.
Json parse(const std::string& text)
{
    return parseJsonText(QByteArray::fromStdString(text), "Test");
}

// Gives the keys in iteration order, so comparing the result checks their places as well as their
// names.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

// Both arguments go in unescaped, so they must not contain quotes or backslashes.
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

    // A later value replaces the earlier one whole, even when its kind differs: the object under
    // "a" turns into "s" with nothing merged, and the inner "d" goes from 1 to an object.
    const Json kinds = parse(R"({"a":{"x":[1,{"y":2}]},"b":[],"a":"s","c":{"d":1,"d":{"e":null}},"b":[4]})");
    EXPECT_EQ(kinds.dump(), R"({"a":"s","b":[4],"c":{"d":{"e":null}}})");

    const Json inArray = parse(R"([{"k":1,"k":2},{"k":3}])");
    EXPECT_EQ(inArray.dump(), R"([{"k":2},{"k":3}])");

    // Repeats occur at two levels here: pairId on both sides of files, and "x" on both sides of
    // "y". The record must therefore see p2, and last.png in the first place.
    const PasteRequestDto dto = PasteRequestDto::fromJson(
        parse(R"({"pairId":"p1","files":{"x":)" + fileJson("x", "first.png") + R"(,"y":)" + fileJson("y", "y.png") +
              R"(,"x":)" + fileJson("x", "last.png") + R"(},"pairId":"p2"})"));
    EXPECT_EQ(dto.pairId, "p2");
    EXPECT_EQ(dto.files.keys(), (std::vector<QString>{"x", "y"}));
    EXPECT_EQ(dto.files.find("x")->fileName, "last.png");
}

// The shapes a hostile text nests in: at the top, or inside a record's field.
std::string nested(const std::string& open, const std::string& close, int levels)
{
    std::string text;
    // The cast makes the product std::size_t arithmetic instead of int, and reserving once avoids
    // regrowing the text while it is filled.
    text.reserve(static_cast<std::size_t>(levels) * (open.size() + close.size()));
    for (int i = 0; i < levels; ++i)
        text += open;
    for (int i = 0; i < levels; ++i)
        text += close;
    return text;
}

TEST(JsonParseTest, AgreesWithTheLibraryOnEveryShallowText)
{
    // No verdicts are listed, because the library supplies them. Among the edges are the lowest
    // signed and highest unsigned 64-bit integers, a number too large for a double, half a
    // surrogate pair and a byte that is not UTF-8.
    const std::vector<std::string> texts = {
        "null",
        " true ",
        "-0",
        "12",
        "-9223372036854775808",
        "18446744073709551615",
        "1.5e3",
        R"("\u00e9\ud83d\ude00 \" \\")",
        R"({"a":[{},[],{"b":null}],"c":{"d":[false,1,"x"]},"e":-1.25})",
        "[[1,[2,[3]]],{}]",
        R"({"":1,"\u0000":2})",
        "",
        " ",
        "1e400",
        R"("\ud800")",
        "\"\xff\"",
        "[1,2,]",
        R"({"a":})",
        R"({"a" 1})",
        "{} {}",
        "[1] x",
        "/* c */ 1",
        "[",
        "{\"a\":[1,2}",
        "nul",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The last argument turns exceptions off, so a bad text yields a discarded value that can
        // be asked about.
        const Json expected = Json::parse(text, nullptr, false);
        const std::optional<Json> parsed = parseJson(text);
        if (expected.is_discarded()) {
            EXPECT_FALSE(parsed);
            EXPECT_THROW(parse(text), JsonDecodeError);
        } else {
            ASSERT_TRUE(parsed);
            // Comparing the dumped text also covers member order and the way numbers are written.
            EXPECT_EQ(parsed->dump(), expected.dump());
        }
    }
}

TEST(JsonParseTest, RefusesTextsNestedPastTheBound)
{
    // ownLevels counts the containers that "before" leaves open around the repeats, and
    // levelsPerRepeat those that one "open" adds. Both must match the strings, or the computed
    // limit is off.
    struct Shape {
        const char* name;
        std::string before, open, inner, close, after;
        int ownLevels;
        int levelsPerRepeat;
    };
    const std::vector<Shape> shapes = {
        {"arrays at the top", "", "[", "", "]", "", 0, 1},
        {"objects at the top", "", R"({"a":)", "1", "}", "", 0, 1},
        {"arrays inside a field", R"({"pairId":)", "[", "", "]", R"(,"files":{}})", 1, 1},
        {"objects inside a field", R"({"alias":"x","info":)", R"({"alias":)", "1", "}", R"(,"pairId":"p"})", 1, 1},
        {"both inside an array", "[1,", R"([{"k":)", "2", "}]", ",3]", 1, 2},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        auto text = [&](int repeats) {
            std::string body = shape.before;
            for (int i = 0; i < repeats; ++i)
                body += shape.open;
            body += shape.inner;
            for (int i = 0; i < repeats; ++i)
                body += shape.close;
            return body + shape.after;
        };
        // Integer division rounds down to the last repeat count that fits. With a bound of 10, the
        // last shape would give (10 - 1) / 2 = 4 repeats, or 9 levels, and a fifth would reach 11.
        const int fits = (kMaxJsonDepth - shape.ownLevels) / shape.levelsPerRepeat;
        EXPECT_TRUE(parseJson(text(fits))) << fits;
        EXPECT_FALSE(parseJson(text(fits + 1))) << fits + 1;
        EXPECT_THROW(parse(text(fits + 1)), JsonDecodeError);
    }

    // What ended the app: a deep field followed by another member, filling a 1 MiB paste body,
    // and a body that only opens.
    const std::string deepField = nested("[", "]", 520'000);
    // The field alone is 520,000 bracket pairs, or 1,040,000 bytes, just under the 1,048,576 of 1
    // MiB.
    EXPECT_THROW(parse(R"({"pairId":)" + deepField + R"(,"files":{}})"), JsonDecodeError);
    EXPECT_THROW(parse(std::string(1 << 20, '[')), JsonDecodeError);
    EXPECT_THROW(parse(nested(R"({"a":)", "}", 200'000)), JsonDecodeError);
}

TEST(JsonParseTest, RefusesTextsOfMoreContainersThanAnyRecordHolds)
{
    // Three inner "[]" give [[],[],[]], which is four containers. That is why kMaxJsonContainers -
    // 1 inner ones are the most that pass.
    auto sideBySide = [](std::size_t inner, const std::string& open, const std::string& each,
                         const std::string& close) {
        std::string text = open;
        for (std::size_t i = 0; i < inner; ++i)
            text += (i ? "," : "") + each;
        return text + close;
    };
    // The outer container counts too.
    EXPECT_TRUE(parseJson(sideBySide(kMaxJsonContainers - 1, "[", "[]", "]")));
    EXPECT_FALSE(parseJson(sideBySide(kMaxJsonContainers, "[", "[]", "]")));
    EXPECT_TRUE(parseJson(sideBySide(kMaxJsonContainers - 1, "[", "{}", "]")));
    EXPECT_FALSE(parseJson(sideBySide(kMaxJsonContainers, "[", "{}", "]")));
    // Each repeat holds two containers here, and the count spans the whole text, not one array.
    EXPECT_THROW(parse(sideBySide(kMaxJsonContainers, R"({"pairId":"p","files":{},"d":[)", "[[]]", "]}")),
                 JsonDecodeError);
    // Scalars side by side are not containers.
    EXPECT_TRUE(parseJson(sideBySide(2 * kMaxJsonContainers, "[", "0", "]")));
}

// A text field holds up to kMaxTextNesting levels today; the bound leaves room for the record
// levels around it.
TEST(JsonParseTest, ValuesAsDeepAsARecordAcceptsStillDecode)
{
    auto pair = [](int levels) {
        return parse(R"({"info":{"alias":)" + nested("[", "]", levels) +
                     R"(,"fingerprint":"f","version":"L10"},"pairId":"p"})");
    };
    const PairDto dto = PairDto::fromJson(pair(kMaxTextNesting));
    // The alias is sent as an array, not a string, and the record keeps its JSON text: two levels
    // would read as the string "[[]]".
    EXPECT_EQ(dto.info.alias, QString::fromStdString(nested("[", "]", kMaxTextNesting)));
    EXPECT_THROW(PairDto::fromJson(pair(kMaxTextNesting + 1)), JsonDecodeError);
}

TEST(JsonParseTest, WideObjectsKeepTheirOrder)
{
    constexpr int kMembers = 100'000;
    std::string text = "{";
    for (int i = 0; i < kMembers; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // The repeated k5 also closes the list after the loop's last comma. It adds no member, so the
    // size stays at kMembers.
    text += R"("k5":"again"})";
    const Json wide = parse(text);
    ASSERT_EQ(wide.size(), std::size_t(kMembers));
    int i = 0;
    for (const auto& [key, value] : wide.items()) {
        ASSERT_EQ(key, "k" + std::to_string(i));
        // Member 5 now holds "again", so only its key is compared with the counter, which shows
        // that it kept its place.
        if (i != 5) {
            ASSERT_EQ(value, i);
        }
        ++i;
    }
    EXPECT_EQ(wide["k5"], "again");

    // A paste request of many parts, and its answer, decode and encode in the order of the text.
    constexpr int kFiles = 20'000;
    std::string request = R"({"pairId":"p","files":{)";
    std::string response = R"({"sessionId":"s","files":{)";
    // Counting down makes the text order differ from sorted order, so a map that sorts its keys
    // would fail below. The comma is left out after f0, the last entry.
    for (int f = kFiles - 1; f >= 0; --f) {
        const std::string id = "f" + std::to_string(f);
        request += "\"" + id + "\":" + fileJson(id, id + ".png") + (f ? "," : "");
        response += "\"" + id + "\":\"t" + std::to_string(f) + "\"" + (f ? "," : "");
    }
    request += "}}";
    response += "}}";
    const PasteRequestDto dto = PasteRequestDto::fromJson(parse(request));
    ASSERT_EQ(dto.files.size(), kFiles);
    EXPECT_EQ(dto.files.keys().front(), "f" + QString::number(kFiles - 1));
    EXPECT_EQ(dto.files.find("f7")->fileName, "f7.png");
    EXPECT_EQ(PasteRequestDto::fromJson(dto.toJson()).files.keys(), dto.files.keys());
    const PasteResponseDto answer = PasteResponseDto::fromJson(parse(response));
    ASSERT_EQ(answer.files.size(), kFiles);
    EXPECT_EQ(*answer.files.find("f0"), "t0");
    EXPECT_EQ(PasteResponseDto::fromJson(answer.toJson()), answer);
    // Byte equality holds only while the text built above has no blanks and names its fields in
    // the encoder's order.
    EXPECT_EQ(jsonText(answer.toJson()), QByteArray::fromStdString(response));
}

TEST(JsonParseTest, ObjectBuilderSetsLikeTheObjectItself)
{
    // Every index with i % 7 == 6 writes to m0 again. Three members have no repeat and eight have
    // one, at i = 6; forty have five, the last at 34, leaving 35 keys with m0 still first.
    for (const int members : {3, 8, 9, 40}) {
        SCOPED_TRACE(members);
        JsonObjectBuilder builder;
        Json expected = Json::object();
        for (int i = 0; i < members; ++i) {
            builder.set("m" + std::to_string(i % 7 == 6 ? 0 : i), i);
            expected["m" + std::to_string(i % 7 == 6 ? 0 : i)] = i;
        }
        EXPECT_EQ(builder.take().dump(), expected.dump());
        // Taking the object must leave the builder empty.
        EXPECT_EQ(builder.size(), 0u);
    }
}

} // namespace
} // namespace loomtide
