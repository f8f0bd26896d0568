#pragma once

#include "core/model/json_codec.h"

namespace loomtide {

// Body of the copy route.
struct CopyDto {
    QString pairId;
    // The id the answering paste request must carry.
    QString copyId;

    static CopyDto fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const CopyDto&) const = default;
};

QString toString(const CopyDto& dto);

} // namespace loomtide
