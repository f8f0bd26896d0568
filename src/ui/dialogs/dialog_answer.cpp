/*
 * Sets its flag before signalling, so a slot that calls give() again gets false.
 */
#include "ui/dialogs/dialog_answer.h"

namespace loomtide {

bool DialogAnswer::give(const QVariant& result)
{
    if (m_given) return false;
    m_given = true;
    emit givenChanged();
    emit popped(result);
    return true;
}

} // namespace loomtide
