#pragma once

#include <QString>

namespace loomtide {

// Progress of a transfer session; never stored or sent.
enum class SessionStatus { waiting, sending, finished, finishedWithErrors, canceledByReceiver };

QString sessionStatusName(SessionStatus status);
// "SessionStatus.waiting"
QString toString(SessionStatus status);

} // namespace loomtide
