/*
 * Builds the text of a JSON object from ready-made pieces. A plain member keeps its finished text
 * beside its value, while a list member keeps only its head and one piece per element. set and
 * setList make or take these pieces once; parts then strings them together with brackets and
 * commas, and text joins the result into one array. Members sit in a vector that is searched from
 * the front, and its order is the order in the file. Pieces are replaced, never edited, which is
 * what lets copies of a document share them.
 */
#include "core/store/preferences_document.h"

namespace loomtide {

namespace {

using Json = PreferencesDocument::Json;

constexpr int kIndent = 2;

// Invalid UTF-8 is replaced by U+FFFD instead of making dump throw, and other non-ASCII text is
// written as it is, not as escapes.
std::string dumped(const Json& value)
{
    return value.dump(kIndent, ' ', false, Json::error_handler_t::replace);
}

// A value's text as it stands `levels` deep: the dump's own line breaks (strings never hold one
// unescaped) each followed by the deeper indentation.
std::string nested(std::string text, int levels)
{
    if (text.find('\n') == std::string::npos) return text;
    // At two levels this is 4 spaces. The first line gets none, since it follows a key or a
    // separator that is already indented.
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

// The key goes through the JSON writer too, so quotes and control characters in it are escaped.
std::string keyHead(std::string_view key)
{
    return dumped(Json(std::string(key))) + ": ";
}

} // namespace

// Two levels, because an element stands inside an array that itself stands inside the object.
PreferencesDocument::Piece PreferencesDocument::elementPiece(const Json& element)
{
    return std::make_shared<const std::string>(nested(dumped(element), 2));
}

std::optional<std::string> PreferencesDocument::elementString(std::string_view piece)
{
    // A lone quote is both front and back, so the size test has to come first; it also keeps size
    // - 2 from wrapping around.
    if (piece.size() < 2 || piece.front() != '"' || piece.back() != '"') return std::nullopt;
    const std::string_view body = piece.substr(1, piece.size() - 2);
    std::string out;
    out.reserve(body.size());
    // Start of the run of ordinary characters not copied yet. Runs are appended whole when an
    // escape or the end is reached.
    std::size_t from = 0;
    for (std::size_t at = 0; at < body.size(); ++at) {
        const auto c = static_cast<unsigned char>(body[at]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // A quote or a control character never stands bare in the writer's text.
        if (c != '\\' || at + 1 == body.size()) return std::nullopt;
        out.append(body, from, at - from);
        switch (body[++at]) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            // The writer escapes this way only the other control characters.
            if (at + 4 >= body.size()) return std::nullopt;
            // Each digit shifts the value by 16: 001f gives 0, 0, 1 and then 1 * 16 + 15 = 31.
            unsigned value = 0;
            for (int i = 1; i <= 4; ++i) {
                const char h = body[at + static_cast<std::size_t>(i)];
                const int digit = h >= '0' && h <= '9'   ? h - '0'
                                  : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                  : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                         : -1;
                if (digit < 0) return std::nullopt;
                value = value * 16 + static_cast<unsigned>(digit);
            }
            // From 0x80 on, a character takes more than one byte in UTF-8, so a single char could
            // not hold it; the caller has to parse such a piece.
            if (value >= 0x80) return std::nullopt;
            out += static_cast<char>(value);
            at += 4;
            break;
        }
        default:
            return std::nullopt;
        }
        from = at + 1;
    }
    out.append(body, from, std::string_view::npos);
    return out;
}

PreferencesDocument PreferencesDocument::fromJson(const Json& object, std::string_view listKey)
{
    PreferencesDocument document;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A member under listKey that is not an array is kept as a plain member.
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

// Finds the member or appends an empty one. The reference holds only until a member is next added
// or erased.
PreferencesDocument::Member& PreferencesDocument::slot(std::string_view key)
{
    const int at = indexOf(key);
    if (at >= 0) return m_members[static_cast<std::size_t>(at)];
    // The text is still null here. Callers must fill it at once, because parts dereferences it
    // without a check.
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
    // Made before value is moved into the member below.
    std::string text = keyHead(key) + nested(dumped(value), 1);
    Member& member = slot(key);
    member.text = std::make_shared<const std::string>(std::move(text));
    member.value = std::make_shared<const Json>(std::move(value));
    // A member that was a list becomes plain; parts and toJson tell the two kinds apart by
    // elements alone.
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
    // A null list is stored as an empty one, since parts and toJson dereference the pointer.
    member.elements = elements ? std::move(elements) : std::make_shared<const std::vector<Piece>>();
}

// The token is the address of the list or of the text, so setting an equal value again also
// changes it. Compare it only while the earlier document or a copy still holds that piece, as a
// freed address can be used again.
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
    // Copies pointers, not text, so afterwards both documents give the same version for this key.
    slot(key) = other.m_members[static_cast<std::size_t>(from)];
}

std::vector<QByteArrayView> PreferencesDocument::parts() const
{
    // The JSON writer puts an empty object on one line, which the general path below would not do.
    if (m_members.empty()) return {QByteArrayView("{}")};
    static constexpr QByteArrayView kOpen = "{", kFirst = "\n  ", kNext = ",\n  ", kEnd = "\n}";
    static constexpr QByteArrayView kEmptyList = "[]", kListOpen = "[", kFirstElement = "\n    ",
                                    kNextElement = ",\n    ", kListEnd = "\n  ]";
    // Only a size hint for reserve: two for the braces, about three for a member and two for each
    // list element. The vector grows if this falls short.
    std::size_t count = 2;
    for (const Member& member : m_members)
        count += 3 + (member.elements ? 2 * (*member.elements)->size() : 0);
    std::vector<QByteArrayView> out;
    out.reserve(count);
    out.push_back(kOpen);
    bool first = true;
    for (const Member& member : m_members) {
        // The comma belongs to the separator before a member, so the last one has none after it.
        // List elements work the same way.
        out.push_back(first ? kFirst : kNext);
        first = false;
        out.emplace_back(*member.text);
        // A plain member's text already includes its value; only a list still needs its elements.
        if (!member.elements) continue;
        const std::vector<Piece>& elements = **member.elements;
        if (elements.empty()) {
            out.push_back(kEmptyList);
            continue;
        }
        out.push_back(kListOpen);
        bool firstElement = true;
        for (const Piece& element : elements) {
            out.push_back(firstElement ? kFirstElement : kNextElement);
            firstElement = false;
            out.emplace_back(*element);
        }
        out.push_back(kListEnd);
    }
    out.push_back(kEnd);
    return out;
}

QByteArray PreferencesDocument::text() const
{
    const std::vector<QByteArrayView> pieces = parts();
    // Adding up the sizes first lets the array be allocated once.
    qsizetype size = 0;
    for (const QByteArrayView& piece : pieces)
        size += piece.size();
    QByteArray out;
    out.reserve(size);
    for (const QByteArrayView& piece : pieces)
        out.append(piece);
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
        // Pieces are parsed again here, so a piece given to setList must be valid JSON, or parse
        // throws.
        for (const Piece& element : **member.elements)
            list.push_back(Json::parse(*element));
        object[member.key] = std::move(list);
    }
    return object;
}

} // namespace loomtide
