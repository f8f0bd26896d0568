/*
 * Gives each session status its text, bare or with the type's name in front.
 */
#include "core/model/session_status.h"

namespace loomtide {

QString sessionStatusName(SessionStatus status)
{
    // The enum's value is the index, so the names must keep its order and number.
    static const char* const names[] = {"waiting", "sending", "finished", "finishedWithErrors", "canceledByReceiver"};
    return QString::fromLatin1(names[static_cast<int>(status)]);
}

QString toString(SessionStatus status)
{
    return QStringLiteral("SessionStatus.") + sessionStatusName(status);
}

} // namespace loomtide
