/*
 * Waits until this device's own HTTPS server answers, by asking its info route over the loopback
 * address. A try ends with a status or an error text; the coroutine returns at the first 412 and,
 * after the last try, throws with the latest text.
 */
#include "network/server/readiness_probe.h"

#include "core/model/api_route.h"

#include <QUrlQuery>

namespace loomtide {

namespace {
constexpr int kTries = 20;
constexpr Millis kPause{50};
constexpr Millis kConnectTimeout{500};
} // namespace

QCoro::Task<> awaitHttpsReady(QString fingerprint, int port, TimeSource& time)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(apiRoutePath(ApiRoute::info));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("deviceId"), fingerprint);
    url.setQuery(query);

    QString lastError;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        HttpClientOptions options;
        options.connectTimeout = kConnectTimeout;
        HttpClient client(options, QSslConfiguration::defaultConfiguration(), acceptAnyCertificate(), time);
        HttpClientRequest request;
        request.url = url;
        int status = 0;
        try {
            HttpAnswer answer = co_await client.send(std::move(request));
            status = answer.status;
        } catch (const HttpRequestError& e) {
            // An error can still carry an answer, and a 412 in it counts as success just like a
            // returned one.
            if (e.answer())
                status = e.answer()->status;
            else
                lastError = e.message();
        } catch (const std::exception& e) {
            lastError = errorText(e);
        }
        // The info handler gives 412 to its own fingerprint even while the device is not
        // discoverable; other statuses, 200 included, count as not ready.
        if (status == 412) co_return;
        if (status != 0) lastError = QStringLiteral("Unexpected HTTPS readiness response: %1").arg(status);
        client.abortAll();
        if (attempt + 1 < kTries) co_await time.sleep(kPause);
    }
    throw ServerNotReadyError(QStringLiteral("HTTPS server did not become ready: ") + lastError, url);
}

} // namespace loomtide
