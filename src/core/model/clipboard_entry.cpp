/*
 * Stores a history entry as JSON, reads it back and prints it in shortened form. Reader and writer
 * use the same keys, so a key changed in one must change in the other or stored entries no longer
 * read back whole. The printed form is separate and is not parsed here.
 */
#include "core/model/clipboard_entry.h"

#include "core/util/file_utils.h"
#include "core/util/text_form.h"

namespace loomtide {

bool ClipboardEntry::isEmpty() const
{
    // An empty text still counts as content: only absence is tested, so a text of "" makes this
    // false.
    return !text && !textFile && !imageFile && files.isEmpty();
}

ClipboardEntry ClipboardEntry::fromJson(const Json& json)
{
    const JsonReader r(json, "ClipboardEntry");
    ClipboardEntry e;
    e.id = r.text("id");
    e.text = r.optionalText("text");
    e.textFile = r.optionalText("textFile");
    e.html = r.optionalText("html");
    e.htmlFile = r.optionalText("htmlFile");
    e.imageFile = r.optionalText("imageFile");
    e.files = r.textList("files");
    e.timestamp = r.dateTime("timestamp");
    e.fingerprint = r.optionalText("fingerprint");
    e.alias = r.optionalText("alias");
    // The second argument repeats the member's initial value; keep the two alike.
    e.pasted = r.boolean("pasted", true);
    return e;
}

Json ClipboardEntry::toJson() const
{
    Json json = Json::object();
    // Qualified because the member toJson hides the free function of that name in here.
    json["id"] = loomtide::toJson(id);
    json["text"] = optionalToJson(text);
    json["textFile"] = optionalToJson(textFile);
    json["html"] = optionalToJson(html);
    json["htmlFile"] = optionalToJson(htmlFile);
    json["imageFile"] = optionalToJson(imageFile);
    // Starts as an array so that an entry without files stores [] and not null.
    Json list = Json::array();
    for (const QString& f : files)
        list.push_back(loomtide::toJson(f));
    json["files"] = std::move(list);
    json["timestamp"] = dateTimeToJson(timestamp);
    json["fingerprint"] = optionalToJson(fingerprint);
    json["alias"] = optionalToJson(alias);
    json["pasted"] = pasted;
    return json;
}

QString toString(const ClipboardEntry& e)
{
    return RecordText("ClipboardEntry")
        .field("id", e.id)
        .raw("text", e.text ? leftWithoutSplitting(*e.text, 64) : QStringLiteral("null"))
        .field("textFile", e.textFile)
        .raw("html", e.html ? formatByteSize(e.html->size()) : QStringLiteral("null"))
        .field("htmlFile", e.htmlFile)
        .field("imageFile", e.imageFile)
        .field("files", e.files)
        .field("timestamp", e.timestamp)
        .field("fingerprint", e.fingerprint)
        .field("alias", e.alias)
        .field("pasted", e.pasted)
        .str();
}

} // namespace loomtide
