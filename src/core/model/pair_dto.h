#pragma once

#include "core/model/json_codec.h"
#include "core/model/register_dto.h"

namespace loomtide {

// Body and answer of the pair route.
struct PairDto {
    RegisterDto info;
    // The token the sender issues to the receiver.
    QString pairId;

    static PairDto fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const PairDto&) const = default;
};

QString toString(const PairDto& dto);

} // namespace loomtide
