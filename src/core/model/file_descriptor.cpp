/*
 * Decodes, encodes, compares, hashes and prints file descriptions. Decoding is strict: the helpers
 * check each value's JSON type and report a problem through failField, which throws with the key
 * concerned. Encoding leaves out absent optional fields, which the decoder accepts as absent.
 * Equality and hashing cover the same six fields and must stay in step.
 */
#include "core/model/file_descriptor.h"

#include "core/util/text_form.h"

#include <QHashFunctions>

namespace loomtide {

namespace {

bool g_registered = false;

// 9007199254740991, the top of the range in which a double holds every integer exactly.
constexpr qint64 kMaxFileSize = (qint64(1) << 53) - 1;

// Callers use the iterator or value straight after their check and rely on this throwing.
[[noreturn]] void failField(const char* key, const QString& problem)
{
    throw JsonDecodeError(QStringLiteral("FileDescriptor"), QString::fromLatin1(key), problem);
}

// Strict reads: a present value must have exactly the JSON type the field needs.
QString strictText(const Json& json, const char* key)
{
    auto it = json.find(key);
    // A null counts as present here and fails as not a text.
    if (it == json.end()) failField(key, QStringLiteral("missing"));
    if (!it->is_string()) failField(key, QStringLiteral("not a text"));
    return jsonToQString(it->get_ref<const std::string&>());
}

std::optional<QString> strictOptionalText(const Json& json, const char* key)
{
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) failField(key, QStringLiteral("not a text"));
    return jsonToQString(it->get_ref<const std::string&>());
}

qint64 integerValue(const Json& v, const char* key)
{
    // A number written as 5.0 is a floating-point value to the parser and is refused.
    if (!v.is_number_integer()) failField(key, QStringLiteral("not an integer"));
    // Without this check 9223372036854775808, one above the signed maximum, would turn negative in
    // the conversion below.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        failField(key, QStringLiteral("integer out of range"));
    return v.get<qint64>();
}

} // namespace

void registerFileDescriptorCodec()
{
    // Builds the MIME table now, so the first decoded body does not pay for it.
    mimeTypeOf(QStringLiteral("png"));
    g_registered = true;
}

bool isFileDescriptorCodecRegistered()
{
    return g_registered;
}

FileDescriptor FileDescriptor::fromJson(const Json& json)
{
    if (!json.is_object())
        throw JsonDecodeError(QStringLiteral("FileDescriptor"), {}, QStringLiteral("not a JSON object"));
    FileDescriptor file;
    // Fields are checked in this order and the first failure ends decoding, so a body lacking both
    // id and size is reported for id.
    file.fileType = fileTypeFromWire(strictText(json, "fileType"));
    file.id = strictText(json, "id");
    file.fileName = strictText(json, "fileName");
    auto size = json.find("size");
    if (size == json.end()) failField("size", QStringLiteral("missing"));
    file.size = integerValue(*size, "size");
    // No upload can meet a negative size; above 2^53 a JSON number no longer carries a size exactly.
    if (file.size < 0) failField("size", QStringLiteral("negative"));
    if (file.size > kMaxFileSize) failField("size", QStringLiteral("too large"));
    file.hash = strictOptionalText(json, "hash");
    file.preview = strictOptionalText(json, "preview");
    auto timestamp = json.find("timestamp");
    if (timestamp != json.end() && !timestamp->is_null()) file.timestamp = integerValue(*timestamp, "timestamp");
    file.fingerprint = strictOptionalText(json, "fingerprint");
    file.alias = strictOptionalText(json, "alias");
    return file;
}

Json FileDescriptor::toJson() const
{
    Json json = Json::object();
    json["id"] = loomtide::toJson(id);
    json["fileName"] = loomtide::toJson(fileName);
    json["size"] = size;
    // Taken from the file name again, not from the fileType member, so a decoded type is not
    // passed on.
    json["fileType"] = loomtide::toJson(mimeTypeOf(fileName));
    if (hash) json["hash"] = loomtide::toJson(*hash);
    if (preview) json["preview"] = loomtide::toJson(*preview);
    if (timestamp) json["timestamp"] = *timestamp;
    if (fingerprint) json["fingerprint"] = loomtide::toJson(*fingerprint);
    if (alias) json["alias"] = loomtide::toJson(*alias);
    return json;
}

// Leaves out timestamp, fingerprint and alias: two descriptions that differ only there are equal.
bool FileDescriptor::operator==(const FileDescriptor& o) const
{
    return id == o.id && fileName == o.fileName && size == o.size && fileType == o.fileType && hash == o.hash &&
           preview == o.preview;
}

size_t qHash(const FileDescriptor& f, size_t seed)
{
    // Must use no field that operator== ignores, or equal values would hash differently.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, f.id);
    seed = combine(seed, f.fileName);
    seed = combine(seed, f.size);
    seed = combine(seed, static_cast<int>(f.fileType));
    // An absent hash and an empty one give the same text, so has_value is mixed in to tell them
    // apart; preview likewise.
    seed = combine(seed, f.hash.value_or(QString()));
    seed = combine(seed, f.hash.has_value());
    seed = combine(seed, f.preview.value_or(QString()));
    seed = combine(seed, f.preview.has_value());
    return seed;
}

QString toString(const FileDescriptor& f)
{
    // Only the preview's length is printed, not its content.
    return RecordText("FileDescriptor")
        .field("id", f.id)
        .field("fileName", f.fileName)
        .field("size", f.size)
        .field("fileType", f.fileType)
        .field("hash", f.hash)
        .raw("preview",
             f.preview ? QString::number(f.preview->size()) + QStringLiteral(" chars") : QStringLiteral("null"))
        .field("timestamp", f.timestamp)
        .field("fingerprint", f.fingerprint)
        .field("alias", f.alias)
        .str();
}

} // namespace loomtide
