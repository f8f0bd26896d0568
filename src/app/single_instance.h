#pragma once

#include "core/model/stored_security_context.h"
#include "core/util/time_source.h"

#include <QCoro/QCoroTask>

namespace loomtide {

// Connect and send limits of the request (a normal start must not wait on it).
inline constexpr Millis kSingleInstanceConnectTimeout{100};
// The whole request, answer included: a program that holds the port and never answers cannot stall start-up.
inline constexpr Millis kSingleInstanceOverallTimeout{1000};

struct SingleInstanceLimits {
    Millis connect = kSingleInstanceConnectTimeout;
    Millis overall = kSingleInstanceOverallTimeout;
};

// The limits of a normal start; LOOMTIDE_TEST_HANDOVER_MS (a number of milliseconds) stretches both,
// so that an end-to-end test's verdict does not hang on how busy its machine is.
SingleInstanceLimits singleInstanceLimitsFromEnvironment();

// Asks the instance already running on this device to show its window, through the own `show` route
// on 127.0.0.1. True only for a 2xx answer from a server that presents this device's own certificate;
// any failure, other status, foreign certificate or time-out gives false.
QCoro::Task<bool> requestRunningInstanceShow(const StoredSecurityContext& context, int port,
                                             TimeSource& time = systemTime(), SingleInstanceLimits limits = {});

} // namespace loomtide
