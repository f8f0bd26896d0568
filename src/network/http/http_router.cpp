/*
 * Looks up the handler for a request's method and decoded path, runs it, and turns whatever it
 * throws into a 500 answer, so the awaiting connection still gets a response to write.
 */
#include "network/http/http_router.h"

#include "core/util/error.h"
#include "core/util/log.h"

namespace loomtide {

void HttpRouter::add(const QByteArray& method, const QString& path, HttpHandler handler, BodyPace pace)
{
    // Adding the same method and path again replaces the earlier route.
    m_routes[{method, path}] = Route{std::move(handler), pace};
}

QCoro::Task<HttpResponse> HttpRouter::dispatch(HttpRequest& request) const
{
    // Only the lookup key changes; the handler still sees "HEAD" in request.method().
    const QByteArray method = request.method() == "HEAD" ? QByteArray("GET") : request.method();
    auto found = m_routes.find({method, request.path()});
    if (found == m_routes.end()) co_return HttpResponse::text(404, QStringLiteral("Route not found"));
    // Must precede the handler, whose first body read would otherwise still run under the request
    // deadline.
    if (found->second.pace == BodyPace::stream) request.streamBody();
    std::optional<HttpResponse> response;
    try {
        HttpResponse answer = co_await found->second.handler(request);
        response = std::move(answer);
    } catch (const std::exception& e) {
        Logger::get(QStringLiteral("Server")).warning(QStringLiteral("Request handler failed"), errorText(e));
    } catch (...) {
        Logger::get(QStringLiteral("Server")).warning(QStringLiteral("Request handler failed"));
    }
    if (!response) co_return HttpResponse::text(500, QStringLiteral("Internal Server Error"));
    co_return std::move(*response);
}

} // namespace loomtide
