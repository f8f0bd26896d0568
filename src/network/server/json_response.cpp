/*
 * Builds the JSON answers of the server routes. The body is chosen first and dumped as compact
 * text, then jsonResponse joins it with a status; the named answers are fixed pairs of status and
 * message, so the routes that share one send the same text.
 */
#include "network/server/json_response.h"

namespace loomtide {

QByteArray jsonResponseBody(const std::optional<QString>& message, const std::optional<QString>& code,
                            const std::optional<nlohmann::ordered_json>& body)
{
    nlohmann::ordered_json out;
    // A message wins over body, which is then ignored, and code counts only beside a message.
    // "Unpaired devices" without a code gives {"message":"Unpaired devices"}.
    if (message) {
        out = nlohmann::ordered_json::object();
        out["message"] = message->toStdString();
        if (code) out["code"] = code->toStdString();
    } else {
        out = body ? *body : nlohmann::ordered_json::object();
    }
    // Texts that came from outside may hold anything; replace what is not UTF-8 rather than fail.
    const std::string text = out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray::fromStdString(text);
}

HttpResponse jsonResponse(int status, const std::optional<QString>& message, const std::optional<QString>& code,
                          const std::optional<nlohmann::ordered_json>& body)
{
    return HttpResponse::json(status, jsonResponseBody(message, code, body));
}

HttpResponse tooManyRequests()
{
    return jsonResponse(429, QStringLiteral("Too many requests"));
}

HttpResponse tooLarge()
{
    return jsonResponse(413, QStringLiteral("Request body too large"));
}

HttpResponse malformed()
{
    return jsonResponse(400, QStringLiteral("Request body malformed"));
}

HttpResponse notAvailable()
{
    return jsonResponse(404, QStringLiteral("Not available"));
}

HttpResponse unpaired()
{
    return jsonResponse(401, QStringLiteral("Unpaired devices"));
}

HttpResponse blocked()
{
    return jsonResponse(409, QStringLiteral("Blocked by another session"));
}

} // namespace loomtide
