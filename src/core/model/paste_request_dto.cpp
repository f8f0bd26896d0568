/*
 * Converts a paste request to and from JSON and works out which of its files are left to receive.
 * textId and htmlId are keys into files, and a descriptor with a preview already carries its
 * content inline. An unset id, an id without an entry and an entry without a preview all count as
 * having no inline content.
 */
#include "core/model/paste_request_dto.h"

#include "core/util/text_form.h"

#include <algorithm>

namespace loomtide {

namespace {

std::optional<QString> previewOf(const OrderedMap<QString, FileDescriptor>& files, const std::optional<QString>& id)
{
    if (!id) return std::nullopt;
    const FileDescriptor* file = files.find(*id);
    if (!file) return std::nullopt;
    return file->preview;
}

} // namespace

std::optional<QString> PasteRequestDto::textPreview() const
{
    return previewOf(files, textId);
}
std::optional<QString> PasteRequestDto::htmlPreview() const
{
    return previewOf(files, htmlId);
}

std::vector<FileDescriptor> PasteRequestDto::filesToReceive(bool preserveFormatting) const
{
    std::vector<FileDescriptor> list = files.values();
    auto removeId = [&list](const QString& id) {
        // Compares the descriptor's own id, while previews are looked up by map key, so removal
        // relies on the two being equal.
        list.erase(std::remove_if(list.begin(), list.end(), [&](const FileDescriptor& f) { return f.id == id; }),
                   list.end());
    };
    // An empty preview still counts, because the optional is tested and not its text. A preview
    // exists only if textId is set, so the dereference holds.
    if (textPreview()) removeId(*textId);
    if (!htmlId) return list;
    // The HTML part stays only when formatting is wanted and its content did not come inline. With
    // parts t and h, of which only t has a preview, true leaves h and false leaves nothing.
    if (preserveFormatting && !htmlPreview()) return list;
    removeId(*htmlId);
    return list;
}

PasteRequestDto PasteRequestDto::fromJson(const Json& json)
{
    const JsonReader r(json, "PasteRequestDto");
    PasteRequestDto dto;
    dto.pairId = r.text("pairId");
    dto.copyId = r.optionalText("copyId");
    dto.textId = r.optionalText("textId");
    dto.htmlId = r.optionalText("htmlId");
    dto.imageId = r.optionalText("imageId");
    // Absent or null files leave the map empty; any other value that is not an object fails.
    if (const Json* files = r.value("files")) {
        if (!files->is_object()) r.fail("files", QStringLiteral("not a JSON object"));
        for (const auto& [id, file] : files->items())
            dto.files.insertOrAssign(jsonToQString(id), FileDescriptor::fromJson(file));
    }
    return dto;
}

Json PasteRequestDto::toJson() const
{
    Json json = Json::object();
    json["pairId"] = loomtide::toJson(pairId);
    // Unset ids are written as null, which fromJson reads back as none.
    json["copyId"] = optionalToJson(copyId);
    json["textId"] = optionalToJson(textId);
    json["htmlId"] = optionalToJson(htmlId);
    json["imageId"] = optionalToJson(imageId);
    // Setting each key directly on the JSON object would search all earlier members, which grows
    // costly with many files.
    JsonObjectBuilder map(static_cast<std::size_t>(files.size()));
    for (const auto& [id, file] : files)
        map.set(id.toStdString(), file.toJson());
    json["files"] = map.take();
    return json;
}

QString toString(const PasteRequestDto& d)
{
    return RecordText("PasteRequestDto")
        .field("pairId", d.pairId)
        .field("copyId", d.copyId)
        .field("textId", d.textId)
        .field("htmlId", d.htmlId)
        .field("imageId", d.imageId)
        .field("files", d.files)
        .str();
}

} // namespace loomtide
