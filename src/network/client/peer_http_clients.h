#pragma once

#include "core/model/api_route.h"
#include "core/model/stored_security_context.h"
#include "core/security/peer_fingerprint_registry.h"
#include "core/util/time_source.h"
#include "network/http/http_client.h"
#include "network/http/http_request.h"

#include <QSslConfiguration>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

namespace loomtide {

// The three clients every peer request uses.
struct PeerHttpClients {
    // info and hello of discovery, the registry's device checks, cancel: 2 s for the whole answer.
    std::shared_ptr<HttpClient> shortClient;
    // pair, copy and paste: a pairing waits for a person.
    std::shared_ptr<HttpClient> longClient;
    // upload: the receive time-out bounds the wait for the answer.
    std::shared_ptr<HttpClient> uploadClient;
};

// Stands for no limit: a pairing waits as long as the person takes.
inline constexpr Millis kNoLimit{30LL * 24 * 60 * 60 * 1000};

// This device's certificate and key as the client identity; no trusted roots.
QSslConfiguration clientTlsConfiguration(const StoredSecurityContext& context);

// tlsCertificateCheck bound to the registry.
CertificateCheck registryCertificateCheck(PeerFingerprintRegistry& registry);

// A client with the identity and the certificate check above; idle time-out 15 s when none is given.
std::shared_ptr<HttpClient> createTlsHttpClient(const StoredSecurityContext& context, PeerFingerprintRegistry& registry,
                                                HttpClientOptions options, TimeSource& time = systemTime());

// The send time-out is the connect time-out when none is given; no receive time-out when none is given.
std::shared_ptr<HttpClient> createPeerHttpClient(const StoredSecurityContext& context,
                                                 PeerFingerprintRegistry& registry, Millis connectTimeout,
                                                 std::optional<Millis> receiveTimeout = std::nullopt,
                                                 std::optional<Millis> sendTimeout = std::nullopt,
                                                 std::optional<Millis> idleTimeout = std::nullopt,
                                                 bool autoDecompress = true, TimeSource& time = systemTime());

PeerHttpClients createPeerHttpClients(const StoredSecurityContext& context, PeerFingerprintRegistry& registry,
                                      TimeSource& time = systemTime());

// "https://" + ip + ":" + port + the route's path. Throws Error when ip is not an IPv4 address in
// canonical dotted form (canonicalIpv4).
QString peerBaseUrl(ApiRoute route, const QString& ip, int port);

// The base URL with "?" and key=value pairs joined by "&", in the given order. A value made only of
// letters, digits, '-', '.', '_' and '~' (every id this device makes) goes in unchanged; anything
// else is percent-encoded, so a value from a peer can never break the request line.
QString peerUrl(ApiRoute route, const QString& ip, int port, const QueryItems& queryParameters = {});

template <typename Device>
QString peerUrl(ApiRoute route, const Device& device, const QueryItems& queryParameters = {})
{
    return peerUrl(route, device.ip, device.port, queryParameters);
}

// Admits the device's fingerprint at its address for the next requests.
template <typename Device>
void expectPeerFingerprint(PeerFingerprintRegistry& registry, const Device& device)
{
    registry.expect(device.fingerprint, device.ip, device.port);
}

// "[409] Blocked by another session", "[403/TOKEN_INVALID] Invalid token", or the error's own text
// when no answer came.
QString describeRequestError(const std::exception& error);

// The same for a snack bar: the peer's message and code (up to 1 MB of its own choosing) are made
// ready to show as a peer's name is (control and bidi characters blanked, cut, isolated); the
// status stays. Logs keep describeRequestError whole.
QString describeRequestErrorForDisplay(const std::exception& error);

} // namespace loomtide
