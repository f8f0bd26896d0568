#pragma once

#include "core/model/api_route.h"
#include "core/model/device.h"
#include "core/model/json_codec.h"
#include "core/util/async.h"
#include "core/util/ui_services.h"
#include "network/http/http_client.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

namespace loomtide {

class NearbyDevicesNotifier;

// The answer of one request, or its failure: callers branch on both.
struct RequestOutcome {
    std::optional<HttpAnswer> answer;
    std::exception_ptr failure;
};

// A JSON POST to a peer's route, pinned to the fingerprint the peer is known by.
QCoro::Task<RequestOutcome> postPinnedJson(HttpClient& client, ApiRoute route, Device device, Json body,
                                           CancelToken cancel);

// The text a failure shows: the HTTP client's description, or "Unknown error".
QString describeFailure(std::exception_ptr failure);

// A request that never reached the device: asks the registry whether the device still answers,
// then shows the error when it does and name + " is offline" when not. Shows nothing once alive
// or the context has ended.
QCoro::Task<> reportConnectionError(NearbyDevicesNotifier& nearby, UiServices& ui, Device device, QString name,
                                    QString described, std::optional<ScreenRef> context, LifetimeRef alive);

inline bool isShown(const std::optional<ScreenRef>& context)
{
    return context && context->isShown();
}

} // namespace loomtide
