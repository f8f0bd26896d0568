#pragma once

#include "network/http/http_client.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace loomtide {

// Fingerprints are public (announcements, TXT records), so a fingerprint that a request merely
// names proves nothing. It counts when the request's own TLS handshake presented that certificate,
// or when the claimed address answers an info request pinned to it.
class ClaimedIdentity {
public:
    enum class Verdict {
        // The client certificate of this request has the claimed fingerprint.
        proven,
        // The client presented another certificate.
        refuted,
        // No client certificate: only a request back to the claimed address can tell.
        unknown,
    };

    // client is used for the request back; it should give up quickly (peers use 2 s).
    explicit ClaimedIdentity(HttpClient& client) : m_client(client) {}

    static Verdict fromHandshake(const std::optional<QString>& clientFingerprint, const QString& claimed);

    // A GET of the info route at ip:port, pinned to the claimed fingerprint, that answers a
    // description carrying the same fingerprint. Never fails.
    QCoro::Task<bool> proveByInfoRequest(QString ip, int port, QString claimed);

private:
    HttpClient& m_client;
};

} // namespace loomtide
