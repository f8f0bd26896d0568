/*
 * Declares the notify body with its JSON conversions and printable form.
 */
#pragma once

#include "core/model/json_codec.h"

#include <optional>

namespace loomtide {

// Body of the notify route.
struct NotifyDto {
    QString pairId;
    int code = 0;
    // None and an empty text stay distinct through the JSON form.
    std::optional<QString> text;

    static NotifyDto fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const NotifyDto&) const = default;
};

QString toString(const NotifyDto& dto);

} // namespace loomtide
