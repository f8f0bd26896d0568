/*
 * Turns a failed save's exception into a code and message: a TransferException keeps its own, a
 * cancel gets fixed ones, and others become WRITE_FAILED.
 */
#include "network/transfer/transfer_errors.h"

namespace loomtide {

ErrorCodeMessage toErrorCodeMessage(const std::exception& error)
{
    if (auto* transfer = dynamic_cast<const TransferException*>(&error)) return {transfer->code(), transfer->message()};
    if (dynamic_cast<const SaveCanceledException*>(&error))
        return {QStringLiteral("SESSION_INVALID"), QStringLiteral("Server is in invalid state")};
    return {QStringLiteral("WRITE_FAILED"), errorText(error)};
}

} // namespace loomtide
