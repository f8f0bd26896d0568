#pragma once

#include "core/model/file_descriptor.h"
#include "core/model/json_codec.h"
#include "core/util/ordered_map.h"

#include <optional>
#include <vector>

namespace loomtide {

// Body of the paste route: the parts of a clipboard, by file id, in the sender's order.
struct PasteRequestDto {
    QString pairId;
    // The copy request this paste answers.
    std::optional<QString> copyId;
    std::optional<QString> textId;
    std::optional<QString> htmlId;
    std::optional<QString> imageId;
    OrderedMap<QString, FileDescriptor> files;

    // The inline text or HTML, when its part carries a preview.
    std::optional<QString> textPreview() const;
    std::optional<QString> htmlPreview() const;
    // The parts the sender must upload, in the order of files: inline text never, inline HTML
    // never, and HTML not at all unless formatting is preserved.
    std::vector<FileDescriptor> filesToReceive(bool preserveFormatting) const;

    static PasteRequestDto fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const PasteRequestDto&) const = default;
};

QString toString(const PasteRequestDto& dto);

} // namespace loomtide
