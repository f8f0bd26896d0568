/*
 * Prints a send session as one record in the struct's field order.
 */
#include "core/model/send_session_state.h"

#include "core/util/text_form.h"

namespace loomtide {

QString toString(const SendSessionState& s)
{
    // The token has three forms: null when unset, CancelToken while active and
    // CancelToken(cancelled) afterwards. It is asked at the moment of printing, so two prints of
    // one session can differ.
    QString token = QStringLiteral("null");
    if (s.cancelToken)
        token = s.cancelToken->isCancelled() ? QStringLiteral("CancelToken(cancelled)") : QStringLiteral("CancelToken");
    return RecordText("SendSessionState")
        .field("sessionId", s.sessionId)
        .field("remoteSessionId", s.remoteSessionId)
        .field("status", s.status)
        .field("target", s.target)
        .field("files", s.files)
        .field("startTime", s.startTime)
        .field("endTime", s.endTime)
        .raw("cancelToken", token)
        .field("errorMessage", s.errorMessage)
        .str();
}

} // namespace loomtide
