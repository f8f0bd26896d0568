#include "core/model/json_parse.h"

#include <algorithm>
#include <functional>

namespace loomtide {

namespace {

constexpr std::size_t kIndexFrom = 8;

// Builds the value as nlohmann's parser reports it, and stops the parser at the first container
// that would pass the depth bound. A parser callback could only drop such a value and go on,
// which would accept a record with a field silently missing.
class BoundedBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    BoundedBuilder() { m_stack.reserve(kMaxJsonDepth); }

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t& /*text*/) { return add(Json(value)); }
    // The lexer clears its buffer before the next token, so the text may be taken.
    bool string(string_t& value) { return add(Json(std::move(value))); }
    bool binary(binary_t& /*value*/) { return false; }

    bool start_object(std::size_t /*elements*/) { return open(true); }
    bool key(string_t& key)
    {
        m_stack.back().pending = &m_stack.back().object.slot(std::move(key));
        return true;
    }
    bool end_object()
    {
        Json value = m_stack.back().object.take();
        m_stack.pop_back();
        return add(std::move(value));
    }

    bool start_array(std::size_t /*elements*/) { return open(false); }
    bool end_array()
    {
        Json value(Json::value_t::array);
        value.get_ref<Json::array_t&>() = std::move(m_stack.back().elements);
        m_stack.pop_back();
        return add(std::move(value));
    }

    bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const nlohmann::detail::exception& /*e*/)
    {
        return false;
    }

    Json take() { return std::move(m_result); }

private:
    struct Open {
        bool isObject = false;
        JsonObjectBuilder object;
        // The member that takes the next value; stays valid until the next key.
        Json* pending = nullptr;
        std::vector<Json> elements;
    };

    bool open(bool isObject)
    {
        if (m_stack.size() >= static_cast<std::size_t>(kMaxJsonDepth) || m_containers == kMaxJsonContainers)
            return false;
        ++m_containers;
        m_stack.emplace_back().isObject = isObject;
        return true;
    }

    bool add(Json value)
    {
        if (m_stack.empty()) {
            m_result = std::move(value);
        } else if (m_stack.back().isObject) {
            *m_stack.back().pending = std::move(value);
        } else {
            m_stack.back().elements.push_back(std::move(value));
        }
        return true;
    }

    // Reserved to the bound, so an open object's pending member never moves.
    std::vector<Open> m_stack;
    std::size_t m_containers = 0;
    Json m_result;
};

} // namespace

Json& JsonObjectBuilder::slot(std::string key)
{
    if (m_places.empty()) {
        for (auto& member : m_members)
            if (member.first == key) return member.second;
        m_members.emplace_back(std::move(key), Json());
        if (m_members.size() == kIndexFrom) growIndex();
        return m_members.back().second;
    }
    const std::size_t hash = std::hash<std::string_view>()(key);
    const std::size_t place = placeOf(key, hash);
    if (m_places[place] != 0) return m_members[m_places[place] - 1].second;
    m_places[place] = static_cast<std::uint32_t>(m_members.size() + 1);
    m_hashes.push_back(hash);
    m_members.emplace_back(std::move(key), Json());
    Json& value = m_members.back().second;
    if (m_members.size() * 2 > m_places.size()) growIndex();
    return value;
}

std::size_t JsonObjectBuilder::placeOf(std::string_view key, std::size_t hash) const
{
    const std::size_t mask = m_places.size() - 1;
    for (std::size_t place = hash & mask;; place = (place + 1) & mask) {
        const std::uint32_t at = m_places[place];
        if (at == 0 || (m_hashes[at - 1] == hash && m_members[at - 1].first == key)) return place;
    }
}

void JsonObjectBuilder::growIndex()
{
    // The first time, the members searched one by one until now are hashed too.
    for (std::size_t i = m_hashes.size(); i < m_members.size(); ++i)
        m_hashes.push_back(std::hash<std::string_view>()(m_members[i].first));
    m_places.assign(std::max(4 * kIndexFrom, 2 * m_places.size()), 0);
    const std::size_t mask = m_places.size() - 1;
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        std::size_t place = m_hashes[i] & mask;
        while (m_places[place] != 0)
            place = (place + 1) & mask;
        m_places[place] = static_cast<std::uint32_t>(i + 1);
    }
}

Json JsonObjectBuilder::take()
{
    Json object(Json::value_t::object);
    // The object's own vector, filled without the search that its emplace makes; reserving first
    // means no member is ever copied when it grows.
    auto& members = static_cast<Json::object_t::Container&>(object.get_ref<Json::object_t&>());
    members.reserve(m_members.size());
    for (auto& [key, value] : m_members)
        members.emplace_back(std::move(key), std::move(value));
    m_members.clear();
    m_places.clear();
    m_hashes.clear();
    return object;
}

std::optional<Json> parseJson(std::string_view text)
{
    BoundedBuilder builder;
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
    return builder.take();
}

} // namespace loomtide
