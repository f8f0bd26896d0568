/*
 * Shows, hides and judges a window for its callers, holding no state of its own. isWindowInFront()
 * first rules out hidden and minimised windows by Qt's own state, then asks the shell bridge about
 * the rest.
 */
#include "desktop/window_actions.h"

#include "core/util/log.h"
#include "core/util/shell_bridge.h"

#include <QWindow>

namespace loomtide {

void showAndFocusWindow(QWindow& window)
{
    // Clearing just this flag keeps the others, so a maximised window comes back maximised.
    if (window.windowStates() & Qt::WindowMinimized)
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.requestActivate();
}

void hideWindow(QWindow& window)
{
    window.hide();
}

QCoro::Task<bool> isWindowInFront(QWindow& window, ShellBridge& shell)
{
    if (!window.isVisible()) co_return false;
    if (window.windowStates() & Qt::WindowMinimized) co_return false;
    try {
        const std::optional<bool> onTop = co_await shell.isAppWindowOnTop();
        // An empty answer counts as not in front; the focus check below is reached through an
        // exception.
        co_return onTop.value_or(false);
    } catch (const std::exception&) {
        // No native answer: the focused window is taken as the one in front.
    }
    co_return window.isActive();
}

void showAtStart(QWindow& window, bool startHidden, bool trayAvailable)
{
    if (!startHidden) {
        window.show();
        return;
    }
    if (trayAvailable) return;
    Logger::get(QStringLiteral("WindowWatcher"))
        .warning(QStringLiteral("No system tray: starting minimized instead of hidden"));
    window.showMinimized();
}

} // namespace loomtide
