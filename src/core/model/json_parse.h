#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace loomtide {

using Json = nlohmann::ordered_json;

// Deeper values cannot be meant as a text.
inline constexpr int kMaxTextNesting = 64;
// The levels a record puts around a text: a paste request's files hold descriptors that hold texts.
inline constexpr int kMaxRecordLevels = 3;
// No JSON text read from outside nests deeper. Copying, comparing, printing and freeing a value
// recurse once per level, so the bound is what keeps them off the end of the stack.
inline constexpr int kMaxJsonDepth = kMaxTextNesting + kMaxRecordLevels;
// No JSON text read from outside holds more arrays and objects. Each costs an allocation to build
// and to free, so a body of them side by side would hold the window; no record comes near (a paste
// request holds one object per file, and its body limit some 20,000 files).
inline constexpr std::size_t kMaxJsonContainers = 65536;

// The one parse for JSON text that comes from outside: peers' bodies and answers, the preferences
// file and the texts stored in it. It refuses, in one pass and without building further, a text
// that is not JSON, nests deeper than kMaxJsonDepth or holds more than kMaxJsonContainers arrays
// and objects, and gives none for it. An object costs time linear in its members; a repeated key
// keeps the place of its first occurrence and takes the value of its last.
std::optional<Json> parseJson(std::string_view text);

// Builds a JSON object member by member in constant time each (setting a key on a JSON object
// searches its members one by one). A repeated key keeps its first place and takes the new value.
class JsonObjectBuilder {
public:
    JsonObjectBuilder() = default;
    explicit JsonObjectBuilder(std::size_t expected) { m_members.reserve(expected); }

    void set(std::string key, Json value) { slot(std::move(key)) = std::move(value); }
    // The value held under key, null for a new key, to be filled in place.
    Json& slot(std::string key);
    std::size_t size() const { return m_members.size(); }
    // The object, members in the order their keys first came; leaves the builder empty.
    Json take();

private:
    // Where key sits, or the empty place where it would go.
    std::size_t placeOf(std::string_view key, std::size_t hash) const;
    void growIndex();

    std::vector<std::pair<std::string, Json>> m_members;
    // Only objects with more than a few members are indexed; a short search is cheaper. Open
    // addressing: each place holds a member's position plus one, 0 when empty; at most half full.
    std::vector<std::uint32_t> m_places;
    std::vector<std::size_t> m_hashes;
};

} // namespace loomtide
