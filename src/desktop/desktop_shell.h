#pragma once

#include "core/clipboard/qt_clipboard_access.h"
#include "core/util/linux_shell_bridge.h"
#include "core/util/time_source.h"
#include "desktop/screen_service.h"
#include "desktop/window_geometry_helper.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>
#include <memory>

class QWindow;

namespace loomtide {

class AppShortcuts;
class DesktopTray;
class PreferencesStore;
class TrayWatcher;
class WindowWatcher;

// The desktop shell around the main window: the window channel, geometry restore and storage,
// close handling, the tray's actions and the application shortcuts. Start-up makes it before the
// window, restores and shows the window through it, and attaches the rest once the exit exists.
class DesktopShell {
public:
    explicit DesktopShell(PreferencesStore& store);
    ~DesktopShell();

    ShellBridge& bridge() { return m_bridge; }
    WindowGeometryHelper& geometry() { return m_geometry; }

    // Before the window is shown: minimum size, stored or default bounds.
    QCoro::Task<> restoreGeometry(QWindow& window);
    // Shows the window, or keeps it behind the tray for a hidden start (minimised without a tray host).
    void showAtStart(QWindow& window, bool startHidden);

    struct Wiring {
        TimeSource& time;
        // May be null: then only the window is watched.
        DesktopTray* tray = nullptr;
        std::function<bool()> closeToTray;
        std::function<QCoro::Task<>(bool alreadyHidden)> exitApp;
    };
    // Watches the window (close, move, resize), acts on the tray and binds the shortcuts.
    void attach(QWindow& window, Wiring wiring);
    // The exit's last step before the process ends: the close button closes again.
    void releaseWindow();

    WindowWatcher* windowWatcher() const { return m_windowWatcher.get(); }

    static bool trayAvailable();

private:
    QPointer<QWindow> m_window;
    // The channel's own clipboard: nothing here copies images, but the channel offers it.
    QtClipboardAccess m_clipboard;
    LinuxShellBridge m_bridge;
    QtScreenService m_screens;
    WindowGeometryHelper m_geometry;
    std::unique_ptr<WindowWatcher> m_windowWatcher;
    std::unique_ptr<TrayWatcher> m_trayWatcher;
    std::unique_ptr<AppShortcuts> m_shortcuts;
};

} // namespace loomtide
