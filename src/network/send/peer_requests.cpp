/*
 * Sends pinned JSON requests to a peer and puts their failures into words or on screen.
 * postPinnedJson hands back either the answer or the exception of the send; describeFailure turns
 * such an exception into log text, and reportConnectionError chooses the message by asking whether
 * the device still answers.
 */
#include "network/send/peer_requests.h"

#include "i18n/locale_settings.h"
#include "i18n/text_catalog.h"
#include "network/client/peer_http_clients.h"
#include "network/discovery/nearby_devices_notifier.h"

namespace loomtide {

QCoro::Task<RequestOutcome> postPinnedJson(HttpClient& client, ApiRoute route, Device device, Json body,
                                           CancelToken cancel)
{
    RequestOutcome outcome;
    try {
        HttpClientRequest request;
        request.method = "POST";
        request.url = QUrl(peerUrl(route, device));
        request.body = QByteArray::fromStdString(body.dump());
        request.headers.push_back({QByteArray("content-type"), QByteArray("application/json")});
        request.expectedFingerprint = device.fingerprint;
        request.cancel = std::move(cancel);
        HttpAnswer received = co_await client.send(std::move(request));
        outcome.answer = std::move(received);
    } catch (...) {
        // Keeping the exception as a value lets callers await while they handle it, which C++
        // forbids inside a catch block.
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// The pointer must not be null, as std::rethrow_exception requires an exception.
QString describeFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return describeRequestError(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QCoro::Task<> reportConnectionError(NearbyDevicesNotifier& nearby, UiServices& ui, Device device, QString name,
                                    QString described, std::optional<ScreenRef> context, LifetimeRef alive)
{
    const bool stillThere = co_await nearby.refreshDevice(device);
    // Checked after the refresh, since the owner or the screen may have ended during that wait.
    if (!alive || !isShown(context)) co_return;
    if (stillThere)
        ui.showErrorSnackBar(described);
    else
        ui.showErrorSnackBar(catalog().errors()->offline(name));
}

} // namespace loomtide
