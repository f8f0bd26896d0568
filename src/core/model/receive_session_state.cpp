/*
 * Prints a receive session as one record, with the fields in the order in which the struct
 * declares them.
 */
#include "core/model/receive_session_state.h"

#include "core/util/text_form.h"

namespace loomtide {

QString toString(const ReceiveSessionState& s)
{
    // Most values go through field(), which picks their text form; responseHandler goes in through
    // raw() as ready text that tells only whether it is set.
    return RecordText("ReceiveSessionState")
        .field("sessionId", s.sessionId)
        .field("status", s.status)
        .field("sender", s.sender)
        .field("files", s.files)
        .field("startTime", s.startTime)
        .field("endTime", s.endTime)
        .field("destinationDirectory", s.destinationDirectory)
        .raw("responseHandler", s.responseHandler ? QStringLiteral("OneShot") : QStringLiteral("null"))
        .field("text", s.text)
        .field("textId", s.textId)
        .field("html", s.html)
        .field("htmlId", s.htmlId)
        .field("imageId", s.imageId)
        .field("timestamp", s.timestamp)
        .str();
}

} // namespace loomtide
