#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWindow;

namespace loomtide {

class DesktopTray;
class ShellBridge;

// The tray menu's entries, in menu order; the name is the menu item's key.
enum class TrayEntry { open, close };
QString toText(TrayEntry entry); // "TrayEntry.open"
std::optional<TrayEntry> trayEntryForKey(const QString& key);

struct TrayWatcherServices {
    // The main window; may be gone.
    std::function<QWindow*()> window;
    ShellBridge& shell;
    // The orderly exit, with alreadyHidden false.
    std::function<QCoro::Task<>()> exitApp;
};

// Acts on the tray's events while it exists: a click shows or hides the window, the menu shows the
// window or quits.
class TrayWatcher : public QObject {
    Q_OBJECT
public:
    TrayWatcher(DesktopTray& tray, TrayWatcherServices services, QObject* parent = nullptr);

    // Hides the window when it is in front, else shows and focuses it.
    QCoro::Task<> onIconClick();
    // The tray pops the menu up itself, without activating the window.
    void onIconRightClick() {}
    QCoro::Task<> onMenuItemClick(const QString& key);

private:
    TrayWatcherServices m_services;
};

} // namespace loomtide
