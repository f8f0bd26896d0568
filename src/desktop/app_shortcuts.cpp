/*
 * Filters one window's events and, on Linux, turns Ctrl+Q into a call of the quit callback; other
 * events pass on.
 */
#include "desktop/app_shortcuts.h"

#include <QKeyEvent>
#include <QWindow>

namespace loomtide {

AppShortcuts::AppShortcuts(QWindow& window, std::function<void()> quit, QObject* parent)
    : QObject(parent), m_window(&window), m_quit(std::move(quit))
{
    window.installEventFilter(this);
}

AppShortcuts::~AppShortcuts()
{
    // The window may be destroyed first; the QPointer is then null.
    if (m_window) m_window->removeEventFilter(this);
}

bool AppShortcuts::eventFilter(QObject* watched, QEvent* event)
{
#if defined(Q_OS_LINUX)
    if (watched == m_window && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers =
            key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
        // The mask leaves out the keypad bit, and equality rejects Ctrl+Shift+Q. Auto-repeat is
        // ignored, so holding the keys quits once.
        if (key->key() == Qt::Key_Q && modifiers == Qt::ControlModifier && !key->isAutoRepeat()) {
            key->accept();
            if (m_quit) m_quit();
            return true;
        }
    }
#else
    Q_UNUSED(watched);
    Q_UNUSED(event);
#endif
    return false;
}

} // namespace loomtide
