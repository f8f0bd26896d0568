/*
 * Prints the device's identity with the private key masked.
 */
#include "core/model/stored_security_context.h"

#include "core/util/text_form.h"

namespace loomtide {

QString toString(const StoredSecurityContext& c)
{
    // An empty key prints as empty text, so a log still tells a missing key from a hidden one.
    return RecordText("StoredSecurityContext")
        .raw("privateKey", c.privateKey.isEmpty() ? QString() : QStringLiteral("<hidden>"))
        .field("certificate", c.certificate)
        .field("certificateHash", c.certificateHash)
        .str();
}

} // namespace loomtide
