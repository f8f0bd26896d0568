#pragma once

#include "core/util/time_source.h"

#include <QCoro/QCoroTask>

namespace loomtide {

// Completes after that many milliseconds on the given clock (a one-shot timer).
QCoro::Task<> waitMillis(qint64 milliseconds, TimeSource& time = systemTime());

} // namespace loomtide
