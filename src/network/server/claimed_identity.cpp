/*
 * Tells whether a peer owns the fingerprint it names, first from the certificate of its own
 * handshake and, when it sent none, by a request back to its address. The second check turns a
 * failed request into false, so its caller needs no handling of errors.
 */
#include "network/server/claimed_identity.h"

#include "core/model/api_route.h"
#include "core/model/register_dto.h"
#include "network/client/peer_http_clients.h"

namespace loomtide {

ClaimedIdentity::Verdict ClaimedIdentity::fromHandshake(const std::optional<QString>& clientFingerprint,
                                                        const QString& claimed)
{
    if (!clientFingerprint) return Verdict::unknown;
    return *clientFingerprint == claimed ? Verdict::proven : Verdict::refuted;
}

QCoro::Task<bool> ClaimedIdentity::proveByInfoRequest(QString ip, int port, QString claimed)
{
    if (claimed.isEmpty() || port < 1 || port > 65535) co_return false;
    HttpClientRequest request;
    request.method = "GET";
    request.url = QUrl(peerBaseUrl(ApiRoute::info, ip, port));
    request.expectedFingerprint = claimed;
    try {
        HttpAnswer answer = co_await m_client.send(std::move(request));
        // Certificate and description must both match: the right certificate with another
        // fingerprint in the JSON, or with no JSON at all, proves nothing.
        if (answer.peerFingerprint != claimed || !answer.json) co_return false;
        const RegisterDto dto = RegisterDto::fromJson(*answer.json);
        co_return dto.fingerprint == claimed;
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace loomtide
