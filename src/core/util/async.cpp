#include "core/util/async.h"

#include <QMetaObject>

namespace loomtide {

void resumeLater(std::coroutine_handle<> handle)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

namespace detail {

QCoro::Task<> runLogged(QCoro::Task<> task, QString what, Logger logger)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        logger.warning(what + QStringLiteral(" failed"), errorText(e));
    } catch (...) {
        logger.warning(what + QStringLiteral(" failed"), QStringLiteral("unknown error"));
    }
}

} // namespace detail

void startDetached(QCoro::Task<> task, const QString& what, const Logger& logger)
{
    // The wrapper runs eagerly; dropping its Task detaches it and its frame ends with it.
    detail::runLogged(std::move(task), what, logger);
}

void AsyncMutex::unlock(std::shared_ptr<State> state)
{
    if (state->ended) return;
    if (state->waiters.empty()) {
        state->locked = false;
        return;
    }
    // Hand the lock straight to the next waiter, so nobody can overtake it. A mutex that ends
    // before the hand-over runs leaves that waiter parked too.
    auto next = state->waiters.front();
    state->waiters.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state = std::move(state), next] {
            if (!state->ended) next.resume();
        },
        Qt::QueuedConnection);
}

CancelToken::CancelToken() : m_state(std::make_shared<CancelTokenState>())
{}

void CancelToken::cancel() const
{
    if (m_state->cancelled) return;
    m_state->cancelled = true;
    emit m_state->cancelledSignal();
}

bool CancelToken::isCancelled() const
{
    return m_state->cancelled;
}

QObject* CancelToken::notifier() const
{
    return m_state.get();
}

} // namespace loomtide
