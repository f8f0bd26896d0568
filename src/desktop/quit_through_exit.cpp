/*
 * Swallows a Quit event sent to the application and starts the exit sequence in its place, unless
 * there is no sequence or it is already ending.
 */
#include "desktop/quit_through_exit.h"

#include "core/util/async.h"
#include "desktop/exit_sequence.h"

#include <QCoreApplication>
#include <QEvent>

namespace loomtide {

QuitThroughExit::QuitThroughExit(std::function<ExitSequence*()> exit, QObject* parent)
    : QObject(parent), m_exit(std::move(exit))
{}

bool QuitThroughExit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance()) return false;
    ExitSequence* exit = m_exit ? m_exit() : nullptr;
    if (!exit || exit->isEnding()) return false;
    startDetached(exit->exitApp(), QStringLiteral("Exit"));
    // The event stops here, so the application keeps running while the detached sequence works.
    return true;
}

} // namespace loomtide
