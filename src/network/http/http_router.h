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

// Handlers by method and exact path. HEAD reaches the GET handler (the server drops the body).
class HttpRouter {
public:
    void add(const QByteArray& method, const QString& path, HttpHandler handler);
    void get(const QString& path, HttpHandler handler) { add("GET", path, std::move(handler)); }
    void post(const QString& path, HttpHandler handler) { add("POST", path, std::move(handler)); }

    // The handler's answer; 404 "Route not found" for an unknown method or path, and 500
    // "Internal Server Error" for an error that escapes the handler.
    QCoro::Task<HttpResponse> dispatch(HttpRequest& request) const;

private:
    std::map<std::pair<QByteArray, QString>, HttpHandler> m_routes;
};

} // namespace loomtide
