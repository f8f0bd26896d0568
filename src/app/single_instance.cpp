/*
 * Asks a program already listening on this device's loopback port to show its window, and reduces
 * the outcome to true or false. The limits are read first, from the environment or the defaults;
 * the request then carries the certificate hash that the answering server must match and a token
 * that a timer cancels when the overall limit runs out.
 */
#include "app/single_instance.h"

#include "core/model/api_route.h"
#include "core/security/peer_fingerprint_registry.h"
#include "core/util/application_id.h"
#include "core/util/async.h"
#include "network/client/peer_http_clients.h"

namespace loomtide {

SingleInstanceLimits singleInstanceLimitsFromEnvironment()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("LOOMTIDE_TEST_HANDOVER_MS", &ok);
    // Unset, non-numeric, zero and negative values give the defaults, 100 ms and 1000 ms; a value
    // of 5000 gives 5000 ms for both.
    if (!ok || ms <= 0) return {};
    return {Millis(ms), Millis(ms)};
}

QCoro::Task<bool> requestRunningInstanceShow(const StoredSecurityContext& context, int port, TimeSource& time,
                                             SingleInstanceLimits limits)
{
    // A registry of its own: this request must not leave traces in the program's pinning state.
    PeerFingerprintRegistry registry(time);
    auto client = createPeerHttpClient(context, registry, limits.connect, limits.overall, limits.connect, std::nullopt,
                                       true, time);
    HttpClientRequest request;
    request.method = "POST";
    request.url = QUrl(peerUrl(ApiRoute::show, QStringLiteral("127.0.0.1"), port,
                               {{QStringLiteral("token"), QString::fromLatin1(kApplicationId)}}));
    // The running instance is this device's own: only its certificate may answer.
    request.expectedFingerprint = context.certificateHash;
    CancelToken cancel;
    request.cancel = cancel;
    TimerHandle deadline = time.singleShot(limits.overall, [cancel] { cancel.cancel(); });
    bool shown = false;
    try {
        HttpAnswer answer = co_await client->send(std::move(request));
        shown = answer.status >= 200 && answer.status <= 299;
    } catch (const std::exception&) {
        shown = false;
    }
    deadline.cancel();
    co_return shown;
}

} // namespace loomtide
