/*
 * Draws random UUIDs through libuuid and reduces their text to bare hex digits.
 */
#include "core/util/uuid.h"

#include <uuid/uuid.h>

namespace loomtide {

QString uuidV4()
{
    uuid_t id;
    uuid_generate_random(id);
    // 36 characters plus the terminating null.
    char text[37];
    uuid_unparse_lower(id, text);
    QString out = QString::fromLatin1(text);
    out.remove(u'-');
    return out;
}

} // namespace loomtide
