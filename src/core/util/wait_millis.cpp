/*
 * Turns a millisecond count into an awaited sleep on the given clock.
 */
#include "core/util/wait_millis.h"

namespace loomtide {

QCoro::Task<> waitMillis(qint64 milliseconds, TimeSource& time)
{
    co_await time.sleep(Millis(milliseconds));
}

} // namespace loomtide
