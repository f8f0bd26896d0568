/*
 * Prints the server's state as one record, with the current session nested inside it.
 */
#include "core/model/server_state.h"

#include "core/util/text_form.h"

namespace loomtide {

QString toString(const ServerState& s)
{
    // The server and the pairing handler are live objects, so raw() shows only whether each is
    // present.
    return RecordText("ServerState")
        .raw("httpServer", s.httpServer ? QStringLiteral("ListeningServer") : QStringLiteral("null"))
        .field("alias", s.alias)
        .field("port", s.port)
        .field("session", s.session)
        .field("pairFingerprint", s.pairFingerprint)
        .raw("pairResponseHandler", s.pairResponseHandler ? QStringLiteral("OneShot") : QStringLiteral("null"))
        .field("copyId", s.copyId)
        .str();
}

} // namespace loomtide
