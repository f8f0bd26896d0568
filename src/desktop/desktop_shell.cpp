/*
 * Ties the window, tray and shortcuts to one shell object. Geometry is restored first, then the
 * window is shown, and attach creates the watchers that need the exit callback. The bridge and the
 * tray watcher look the window up through a lambda at each use, so they follow m_window and get
 * null once it is gone.
 */
#include "desktop/desktop_shell.h"

#include "core/util/async.h"
#include "desktop/app_shortcuts.h"
#include "desktop/tray.h"
#include "desktop/tray_watcher.h"
#include "desktop/window_actions.h"
#include "desktop/window_watcher.h"

#include <QSystemTrayIcon>
#include <QWindow>

namespace loomtide {

// The members are built in declaration order, and m_geometry is handed m_screens and m_bridge, so
// it must stay declared after them.
DesktopShell::DesktopShell(PreferencesStore& store)
    : m_bridge(m_clipboard, [this] { return m_window.data(); }), m_geometry(store, m_screens, m_bridge)
{}

// Defined here because the unique_ptr members need their complete types to be destroyed.
DesktopShell::~DesktopShell() = default;

QCoro::Task<> DesktopShell::restoreGeometry(QWindow& window)
{
    m_window = &window;
    co_await m_geometry.restoreGeometry(window);
}

void DesktopShell::showAtStart(QWindow& window, bool startHidden)
{
    loomtide::showAtStart(window, startHidden, trayAvailable());
}

void DesktopShell::attach(QWindow& window, Wiring wiring)
{
    m_window = &window;
    auto exitApp = wiring.exitApp;
    m_windowWatcher = std::make_unique<WindowWatcher>(
        window, &m_geometry,
        WindowWatcherServices{wiring.time, wiring.closeToTray, &DesktopShell::trayAvailable, exitApp});
    if (wiring.tray) {
        m_trayWatcher = std::make_unique<TrayWatcher>(
            *wiring.tray,
            TrayWatcherServices{[this] { return m_window.data(); }, m_bridge, [exitApp] { return exitApp(false); }});
    }
    // A key press cannot await, so the exit coroutine runs detached.
    m_shortcuts =
        std::make_unique<AppShortcuts>(window, [exitApp] { startDetached(exitApp(false), QStringLiteral("Exit")); });
}

void DesktopShell::releaseWindow()
{
    if (m_windowWatcher) m_windowWatcher->setPreventClose(false);
}

bool DesktopShell::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace loomtide
