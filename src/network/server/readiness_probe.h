#pragma once

#include "core/util/time_source.h"
#include "network/http/http_client.h"

#include <QCoro/QCoroTask>
#include <QUrl>

namespace loomtide {

// The own server did not answer its info route as expected.
class ServerNotReadyError : public HttpRequestError {
public:
    ServerNotReadyError(const QString& message, QUrl url)
        : HttpRequestError(HttpErrorKind::connectionError, message), m_url(std::move(url))
    {}
    const QUrl& url() const { return m_url; }

private:
    QUrl m_url;
};

// Proves that the TLS listener on 127.0.0.1:port answers: its info route answers a request that
// carries this device's own fingerprint with 412. Up to 20 tries, 50 ms apart, each with a fresh
// client (500 ms to connect) that accepts any certificate. Fails with ServerNotReadyError.
QCoro::Task<> awaitHttpsReady(QString fingerprint, int port, TimeSource& time);

} // namespace loomtide
