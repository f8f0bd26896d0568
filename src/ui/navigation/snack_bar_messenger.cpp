/*
 * Runs the window's single snack bar from showing to ending and reports both to QML by signals.
 * The error and information variants only fill in a bar for showSnackBar, which starts its timer;
 * timeout, buttons, swipe and hide() all finish in end(). A replaced bar gets no barEnded, only
 * the new bar's barShown with replacing set.
 */
#include "ui/navigation/snack_bar_messenger.h"

#include "ui/app/window_scope.h"

#include <QPointer>

namespace loomtide {

SnackBarMessenger::SnackBarMessenger(TimeSource& time, QObject* parent) : QObject(parent), m_time(time)
{}

SnackBarMessenger::~SnackBarMessenger()
{
    m_timer.cancel();
}

SnackBarMessenger* SnackBarMessenger::create(QQmlEngine* engine, QJSEngine*)
{
    return static_cast<SnackBarMessenger*>(WindowScope::handOver(WindowScope::of(engine).snackBars));
}

void SnackBarMessenger::showSnackBar(SnackBar bar)
{
    const bool replacing = m_bar.has_value();
    m_timer.cancel();
    m_bar = std::move(bar);
    const int serial = ++m_serial;
    QPointer<SnackBarMessenger> self(this);
    // The timer may outlive the messenger or fire late, hence both tests: a timeout made for bar 4
    // does nothing once bar 5 is up.
    m_timer = m_time.singleShot(m_bar->duration, [self, serial] {
        if (self && self->m_serial == serial) self->end(EndReason::timeout);
    });
    emit barChanged();
    emit barShown(serial, replacing);
}

void SnackBarMessenger::showErrorSnackBar(const QString& message, std::optional<SnackBarAction> action)
{
    SnackBar bar;
    bar.message = message;
    bar.icon = kErrorIcon;
    bar.backgroundRole = QStringLiteral("error");
    bar.foregroundRole = QStringLiteral("onError");
    bar.duration = kErrorDuration;
    bar.showCloseIcon = !action.has_value();
    bar.action = std::move(action);
    showSnackBar(std::move(bar));
}

void SnackBarMessenger::showInfoSnackBar(const QString& message)
{
    SnackBar bar;
    bar.message = message;
    bar.icon = kInfoIcon;
    bar.duration = kInfoDuration;
    bar.showCloseIcon = true;
    showSnackBar(std::move(bar));
}

void SnackBarMessenger::hide()
{
    end(EndReason::hidden);
}

void SnackBarMessenger::closePressed()
{
    end(EndReason::closeIcon);
}

void SnackBarMessenger::actionPressed()
{
    if (!m_bar || !m_bar->action) return;
    // The callback may show the next bar: it runs once this one has ended.
    std::function<void()> onPressed = m_bar->action->onPressed;
    // Ending resets m_bar and the action with it, so the callback had to be copied out first.
    end(EndReason::action);
    if (onPressed) onPressed();
}

void SnackBarMessenger::swipedAway(int serial)
{
    // A swipe that finishes after its bar was replaced carries the old number and must not end the
    // new bar.
    if (serial == m_serial) end(EndReason::swipe);
}

void SnackBarMessenger::end(EndReason reason)
{
    if (!m_bar) return;
    m_timer.cancel();
    m_bar.reset();
    emit barChanged();
    emit barEnded(m_serial, reason != EndReason::swipe);
}

} // namespace loomtide
