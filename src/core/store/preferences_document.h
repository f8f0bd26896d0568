#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loomtide {

// The preferences object kept as the pieces of the file's text: a member's text is made when the
// member is set, and a list member (the history) keeps one piece per element, so writing the file
// after one change joins pieces instead of writing every value out again. Pieces never change once
// made and copies share them: a copy costs a pointer per member.
class PreferencesDocument {
public:
    using Json = nlohmann::ordered_json;
    using Piece = std::shared_ptr<const std::string>;
    // A list's elements, each as it stands in the file.
    using PieceList = std::shared_ptr<const std::vector<Piece>>;

    PreferencesDocument() = default;
    // The members of a JSON object in their order; when the member named listKey holds an array,
    // its elements become pieces.
    static PreferencesDocument fromJson(const Json& object, std::string_view listKey);

    bool isEmpty() const { return m_members.empty(); }
    bool contains(std::string_view key) const { return indexOf(key) >= 0; }
    // A member's value; null when absent or kept as pieces.
    const Json* find(std::string_view key) const;
    // Replaces the member's value where it stands; a new member goes last.
    void set(std::string_view key, Json value);
    void erase(std::string_view key);
    // The member's elements when it is kept as pieces; none otherwise.
    std::optional<PieceList> list(std::string_view key) const;
    // Replaces the member by a list of pieces where it stands; a new member goes last.
    void setList(std::string_view key, PieceList elements);

    // What the member is now, as a token: a change of the member gives a new one (0: absent).
    const void* version(std::string_view key) const;
    // The member as other holds it (gone when other has none).
    void takeMember(const PreferencesDocument& other, std::string_view key);

    // The file's text: byte for byte what dump(2, ' ', false, replace) writes for the object.
    QByteArray text() const;
    // The same text as the parts it is made of, in order; they last as long as this document.
    std::vector<QByteArrayView> parts() const;
    // The object itself (reading it back; tests).
    Json toJson() const;

    // A list element's piece: the element's text as it stands in the file, two levels deep.
    static Piece elementPiece(const Json& element);
    // A text element's value read back from its piece without a JSON parser: the escapes the
    // file's writer makes are undone. None when the piece is not such a text (parse it then).
    static std::optional<std::string> elementString(std::string_view piece);

private:
    struct Member {
        std::string key;
        // The escaped key and ": ", then the value's text one level deep (plain members).
        Piece text;
        // The value (plain members) or the elements (lists).
        std::shared_ptr<const Json> value;
        std::optional<PieceList> elements;
    };

    int indexOf(std::string_view key) const;
    Member& slot(std::string_view key);

    std::vector<Member> m_members;
};

} // namespace loomtide
