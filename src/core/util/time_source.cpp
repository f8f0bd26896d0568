/*
 * Supplies real time from the steady clock and timers from QTimer. A timer's handle and its
 * timeout slot share one state: cancelling clears the active flag and stops the QTimer, while a
 * one-shot that fires clears the same flag, so cancelling it later does nothing. Callbacks need a
 * running event loop.
 */
#include "core/util/time_source.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace loomtide {

void TimerHandle::cancel()
{
    if (!m_state || !m_state->active) return;
    // Cleared before the hook runs, so a second cancel, even one made from inside the hook,
    // returns early.
    m_state->active = false;
    if (auto onCancel = std::move(m_state->onCancel)) onCancel();
}

Millis SystemTimeSource::now() const
{
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

QDateTime SystemTimeSource::wallNow() const
{
    return QDateTime::currentDateTime();
}

namespace {

TimerHandle startQtTimer(Millis interval, bool repeat, std::function<void()> callback)
{
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(!repeat);
    timer->setTimerType(Qt::PreciseTimer);
    auto state = std::make_shared<TimerHandle::State>();
    // The timer keeps the state alive: a caller may drop the handle of a timer it never cancels.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, s = state, repeat, callback = std::move(callback)] {
        if (!s->active) {
            timer->deleteLater();
            return;
        }
        // A one-shot is finished before its callback runs, so the callback may drop or replace its
        // own handle. deleteLater keeps this lambda alive until the callback returns.
        if (!repeat) {
            s->active = false;
            s->onCancel = nullptr;
            timer->deleteLater();
        }
        callback();
    });
    // The application owns the timer and may delete it before the handle is cancelled; the guard
    // then reads null.
    state->onCancel = [guard = QPointer<QTimer>(timer)] {
        if (!guard) return;
        guard->stop();
        guard->deleteLater();
    };
    timer->start(static_cast<int>(interval.count()));
    return TimerHandle(state);
}

} // namespace

TimerHandle SystemTimeSource::singleShot(Millis delay, std::function<void()> callback)
{
    return startQtTimer(delay, false, std::move(callback));
}

TimerHandle SystemTimeSource::periodic(Millis period, std::function<void()> callback)
{
    return startQtTimer(period, true, std::move(callback));
}

TimeSource& systemTime()
{
    static SystemTimeSource source;
    return source;
}

} // namespace loomtide
