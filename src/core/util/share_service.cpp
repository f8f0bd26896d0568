/*
 * Rejects a malformed share request by throwing at the first broken rule; text and files may come
 * together if neither is empty.
 */
#include "core/util/share_service.h"

#include "core/util/error.h"

namespace loomtide {

void checkShareRequest(const ShareRequest& request)
{
    if (!request.text && !request.files) throw Error(QStringLiteral("Nothing to share"));
    if (request.text && request.text->isEmpty()) throw Error(QStringLiteral("The text to share is empty"));
    if (request.files && request.files->isEmpty()) throw Error(QStringLiteral("The list of files to share is empty"));
}

} // namespace loomtide
