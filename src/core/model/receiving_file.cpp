/*
 * Prints one received file as a record in the struct's field order, nesting the descriptor's own
 * text form.
 */
#include "core/model/receiving_file.h"

#include "core/util/text_form.h"

namespace loomtide {

QString toString(const ReceivingFile& f)
{
    return RecordText("ReceivingFile")
        .field("file", f.file)
        .field("status", f.status)
        .field("token", f.token)
        .field("desiredName", f.desiredName)
        .field("path", f.path)
        .field("errorMessage", f.errorMessage)
        .str();
}

} // namespace loomtide
