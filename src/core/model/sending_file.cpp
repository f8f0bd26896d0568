/*
 * Prints one part of a send session as a record, replacing its binary contents by their sizes.
 */
#include "core/model/sending_file.h"

#include "core/util/text_form.h"

namespace loomtide {

namespace {
QString byteCount(const std::optional<QByteArray>& bytes)
{
    // Unset and empty stay distinct: no array prints null, an array of no bytes prints 0.
    return bytes ? QString::number(bytes->size()) : QStringLiteral("null");
}
} // namespace

QString toString(const SendingFile& f)
{
    return RecordText("SendingFile")
        .field("file", f.file)
        .field("status", f.status)
        .field("token", f.token)
        .raw("thumbnail", byteCount(f.thumbnail))
        .field("path", f.path)
        .raw("bytes", byteCount(f.bytes))
        .field("errorMessage", f.errorMessage)
        .str();
}

} // namespace loomtide
