#pragma once

#include "core/model/json_codec.h"
#include "core/util/ordered_map.h"

namespace loomtide {

// Answer of the paste route when files must be uploaded: one upload token per file id.
struct PasteResponseDto {
    QString sessionId;
    OrderedMap<QString, QString> files;

    static PasteResponseDto fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const PasteResponseDto&) const = default;
};

QString toString(const PasteResponseDto& dto);

} // namespace loomtide
