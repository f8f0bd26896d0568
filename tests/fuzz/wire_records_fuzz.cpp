// Feeds arbitrary bytes to every record decoder: a body or stored entry may fail to decode, but it
// must never crash, and whatever decodes must encode and decode again to the same record.

#include "core/model/clipboard_entry.h"
#include "core/model/copy_dto.h"
#include "core/model/device.h"
#include "core/model/favorite_device.h"
#include "core/model/file_descriptor.h"
#include "core/model/log_entry.h"
#include "core/model/notify_dto.h"
#include "core/model/pair_dto.h"
#include "core/model/paste_request_dto.h"
#include "core/model/paste_response_dto.h"
#include "core/model/register_dto.h"
#include "core/util/text_form.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace loomtide;

namespace {

void require(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "round trip changed the record: %s\n", what);
    std::abort();
}

// Decodes, prints, and checks that encoding and decoding again gives the same record.
template <typename Record>
void roundTrip(const Json& json, const char* name)
{
    try {
        const Record record = Record::fromJson(json);
        (void)toString(record);
        const Json encoded = record.toJson();
        (void)jsonText(encoded);
        require(Record::fromJson(encoded) == record, name);
    } catch (const JsonDecodeError&) {
        // A clear refusal is the expected outcome for most inputs.
    }
}

void pasteRequest(const Json& json)
{
    try {
        const PasteRequestDto dto = PasteRequestDto::fromJson(json);
        (void)toString(dto);
        (void)dto.textPreview();
        (void)dto.htmlPreview();
        (void)dto.filesToReceive(true);
        (void)dto.filesToReceive(false);
        // fileType travels as the MIME type of fileName, so only the identity of the parts survives.
        const PasteRequestDto again = PasteRequestDto::fromJson(dto.toJson());
        require(again.files.keys() == dto.files.keys(), "PasteRequestDto.files");
        require(again.pairId == dto.pairId && again.textId == dto.textId && again.htmlId == dto.htmlId,
                "PasteRequestDto");
    } catch (const JsonDecodeError&) {
    }
}

void fileDescriptor(const Json& json)
{
    try {
        const FileDescriptor file = FileDescriptor::fromJson(json);
        (void)toString(file);
        (void)qHash(file);
        const FileDescriptor again = FileDescriptor::fromJson(file.toJson());
        require(again.id == file.id && again.size == file.size && again.preview == file.preview &&
                    again.timestamp == file.timestamp,
                "FileDescriptor");
    } catch (const JsonDecodeError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<Json> parsed = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return 0;
    const Json& json = *parsed;

    roundTrip<RegisterDto>(json, "RegisterDto");
    roundTrip<PairDto>(json, "PairDto");
    roundTrip<CopyDto>(json, "CopyDto");
    roundTrip<PasteResponseDto>(json, "PasteResponseDto");
    roundTrip<NotifyDto>(json, "NotifyDto");
    roundTrip<FavoriteDevice>(json, "FavoriteDevice");
    roundTrip<ClipboardEntry>(json, "ClipboardEntry");
    roundTrip<LogEntry>(json, "LogEntry");
    pasteRequest(json);
    fileDescriptor(json);

    try {
        const RegisterDto dto = RegisterDto::fromJson(json);
        (void)toString(Device::fromRegisterDto(dto, QStringLiteral("10.0.0.1"), 41282));
    } catch (const JsonDecodeError&) {
    }
    return 0;
}
