#pragma once

#include "network/http/http_request.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace loomtide {

// The body of a server answer: {"message": message} with "code" added when given; without a
// message the given body, or {} when there is none. Keys keep the order they were written in.
QByteArray jsonResponseBody(const std::optional<QString>& message, const std::optional<QString>& code = std::nullopt,
                            const std::optional<nlohmann::ordered_json>& body = std::nullopt);

// The answer of a server route: that body as JSON with the content type "application/json".
HttpResponse jsonResponse(int status, const std::optional<QString>& message = std::nullopt,
                          const std::optional<QString>& code = std::nullopt,
                          const std::optional<nlohmann::ordered_json>& body = std::nullopt);

// The answers several routes share.
HttpResponse tooManyRequests(); // 429 "Too many requests"
HttpResponse tooLarge();        // 413 "Request body too large"
HttpResponse malformed();       // 400 "Request body malformed"
HttpResponse notAvailable();    // 404 "Not available"
HttpResponse unpaired();        // 401 "Unpaired devices"
HttpResponse blocked();         // 409 "Blocked by another session"

} // namespace loomtide
