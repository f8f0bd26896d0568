#pragma once

#include "network/http/http_request.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <map>
#include <utility>

namespace loomtide {

using HttpHandler = std::function<QCoro::Task<HttpResponse>(HttpRequest&)>;

// How long a route's request body may take to arrive.
enum class BodyPace {
    // Within the request deadline, counted from the request's first byte.
    prompt,
    // A stream of any length (a file): only a long silence ends it.
    stream,
};

// Handlers by method and exact path. HEAD reaches the GET handler (the server drops the body).
class HttpRouter {
public:
    void add(const QByteArray& method, const QString& path, HttpHandler handler, BodyPace pace = BodyPace::prompt);
    void get(const QString& path, HttpHandler handler) { add("GET", path, std::move(handler)); }
    void post(const QString& path, HttpHandler handler, BodyPace pace = BodyPace::prompt)
    {
        add("POST", path, std::move(handler), pace);
    }

    // The handler's answer; 404 "Route not found" for an unknown method or path, and 500
    // "Internal Server Error" for an error that escapes the handler.
    QCoro::Task<HttpResponse> dispatch(HttpRequest& request) const;

private:
    struct Route {
        HttpHandler handler;
        BodyPace pace = BodyPace::prompt;
    };
    std::map<std::pair<QByteArray, QString>, Route> m_routes;
};

} // namespace loomtide
