#include "core/store/preferences_document.h"

namespace loomtide {

namespace {

using Json = PreferencesDocument::Json;

constexpr int kIndent = 2;

std::string dumped(const Json& value)
{
    return value.dump(kIndent, ' ', false, Json::error_handler_t::replace);
}

// A value's text as it stands `levels` deep: the dump's own line breaks (strings never hold one
// unescaped) each followed by the deeper indentation.
std::string nested(const std::string& text, int levels)
{
    const std::string indent(static_cast<std::size_t>(levels * kIndent), ' ');
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        out.append(text, from, at + 1 - from);
        out += indent;
        from = at + 1;
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::string keyHead(std::string_view key)
{
    return dumped(Json(std::string(key))) + ": ";
}

} // namespace

PreferencesDocument::Piece PreferencesDocument::elementPiece(const Json& element)
{
    return std::make_shared<const std::string>(nested(dumped(element), 2));
}

PreferencesDocument PreferencesDocument::fromJson(const Json& object, std::string_view listKey)
{
    PreferencesDocument document;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == listKey && it->is_array()) {
            auto elements = std::make_shared<std::vector<Piece>>();
            elements->reserve(it->size());
            for (const Json& element : *it)
                elements->push_back(elementPiece(element));
            document.setList(it.key(), std::move(elements));
        } else {
            document.set(it.key(), *it);
        }
    }
    return document;
}

int PreferencesDocument::indexOf(std::string_view key) const
{
    for (std::size_t i = 0; i < m_members.size(); ++i)
        if (m_members[i].key == key) return static_cast<int>(i);
    return -1;
}

PreferencesDocument::Member& PreferencesDocument::slot(std::string_view key)
{
    const int at = indexOf(key);
    if (at >= 0) return m_members[static_cast<std::size_t>(at)];
    m_members.push_back(Member{std::string(key), nullptr, nullptr, std::nullopt});
    return m_members.back();
}

const Json* PreferencesDocument::find(std::string_view key) const
{
    const int at = indexOf(key);
    return at < 0 ? nullptr : m_members[static_cast<std::size_t>(at)].value.get();
}

void PreferencesDocument::set(std::string_view key, Json value)
{
    std::string text = keyHead(key) + nested(dumped(value), 1);
    Member& member = slot(key);
    member.text = std::make_shared<const std::string>(std::move(text));
    member.value = std::make_shared<const Json>(std::move(value));
    member.elements.reset();
}

void PreferencesDocument::erase(std::string_view key)
{
    const int at = indexOf(key);
    if (at >= 0) m_members.erase(m_members.begin() + at);
}

std::optional<PreferencesDocument::PieceList> PreferencesDocument::list(std::string_view key) const
{
    const int at = indexOf(key);
    if (at < 0) return std::nullopt;
    return m_members[static_cast<std::size_t>(at)].elements;
}

void PreferencesDocument::setList(std::string_view key, PieceList elements)
{
    Piece head = std::make_shared<const std::string>(keyHead(key));
    Member& member = slot(key);
    member.text = std::move(head);
    member.value.reset();
    member.elements = elements ? std::move(elements) : std::make_shared<const std::vector<Piece>>();
}

const void* PreferencesDocument::version(std::string_view key) const
{
    const int at = indexOf(key);
    if (at < 0) return nullptr;
    const Member& member = m_members[static_cast<std::size_t>(at)];
    return member.elements ? static_cast<const void*>(member.elements->get()) : member.text.get();
}

void PreferencesDocument::takeMember(const PreferencesDocument& other, std::string_view key)
{
    const int from = other.indexOf(key);
    if (from < 0) {
        erase(key);
        return;
    }
    slot(key) = other.m_members[static_cast<std::size_t>(from)];
}

QByteArray PreferencesDocument::text() const
{
    if (m_members.empty()) return QByteArrayLiteral("{}");
    static constexpr std::string_view kFirst = "\n  ", kNext = ",\n  ", kEnd = "\n}";
    static constexpr std::string_view kFirstElement = "\n    ", kNextElement = ",\n    ", kListEnd = "\n  ]";
    qsizetype size = 1 + static_cast<qsizetype>(kEnd.size());
    for (const Member& member : m_members) {
        size += static_cast<qsizetype>(kNext.size() + member.text->size());
        if (!member.elements) continue;
        size += 1 + static_cast<qsizetype>(kListEnd.size());
        for (const Piece& element : **member.elements)
            size += static_cast<qsizetype>(kNextElement.size() + element->size());
    }
    QByteArray out;
    out.reserve(size);
    const auto put = [&out](std::string_view text) { out.append(text.data(), static_cast<qsizetype>(text.size())); };
    out.append('{');
    bool first = true;
    for (const Member& member : m_members) {
        put(first ? kFirst : kNext);
        first = false;
        put(*member.text);
        if (!member.elements) continue;
        const std::vector<Piece>& elements = **member.elements;
        if (elements.empty()) {
            put("[]");
            continue;
        }
        out.append('[');
        bool firstElement = true;
        for (const Piece& element : elements) {
            put(firstElement ? kFirstElement : kNextElement);
            firstElement = false;
            put(*element);
        }
        put(kListEnd);
    }
    put(kEnd);
    return out;
}

PreferencesDocument::Json PreferencesDocument::toJson() const
{
    Json object = Json::object();
    for (const Member& member : m_members) {
        if (!member.elements) {
            object[member.key] = *member.value;
            continue;
        }
        Json list = Json::array();
        for (const Piece& element : **member.elements)
            list.push_back(Json::parse(*element));
        object[member.key] = std::move(list);
    }
    return object;
}

} // namespace loomtide
