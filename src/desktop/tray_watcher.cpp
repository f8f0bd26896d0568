/*
 * Connects the tray's signals to actions on the main window and to the orderly exit. The
 * coroutines are started detached with the tray's logger, and they fetch the window anew for an
 * event because it may be gone. Menu keys arrive as texts and go through trayEntryForKey(), so an
 * unknown key does nothing.
 */
#include "desktop/tray_watcher.h"

#include "core/util/async.h"
#include "core/util/log.h"
#include "desktop/tray.h"
#include "desktop/window_actions.h"

#include <QPointer>
#include <QWindow>

namespace loomtide {

namespace {
const Logger& trayLog()
{
    static const Logger logger(QStringLiteral("TrayHelper"));
    return logger;
}
} // namespace

QString toText(TrayEntry entry)
{
    return entry == TrayEntry::open ? QStringLiteral("TrayEntry.open") : QStringLiteral("TrayEntry.close");
}

std::optional<TrayEntry> trayEntryForKey(const QString& key)
{
    if (key == QLatin1String("open")) return TrayEntry::open;
    if (key == QLatin1String("close")) return TrayEntry::close;
    return std::nullopt;
}

TrayWatcher::TrayWatcher(DesktopTray& tray, TrayWatcherServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    // With this as the context object, Qt drops the connection when the watcher is destroyed.
    connect(&tray, &DesktopTray::iconClicked, this,
            [this] { startDetached(onIconClick(), QStringLiteral("Tray click"), trayLog()); });
    connect(&tray, &DesktopTray::iconRightClicked, this, [this] { onIconRightClick(); });
    connect(&tray, &DesktopTray::menuItemClicked, this, [this](const QString& key) {
        startDetached(onMenuItemClick(key), QStringLiteral("Tray menu"), trayLog());
    });
}

QCoro::Task<> TrayWatcher::onIconClick()
{
    QPointer<QWindow> window = m_services.window();
    if (!window) co_return;
    const bool inFront = co_await isWindowInFront(*window, m_services.shell);
    // The window can be destroyed during the wait; the QPointer is then null.
    if (!window) co_return;
    if (inFront) {
        hideWindow(*window);
    } else {
        showAndFocusWindow(*window);
    }
}

QCoro::Task<> TrayWatcher::onMenuItemClick(const QString& key)
{
    // key is a reference to the signal's argument, so it is read before the first co_await and not
    // after.
    const std::optional<TrayEntry> entry = trayEntryForKey(key);
    if (!entry) co_return;
    switch (*entry) {
    case TrayEntry::open:
        if (QWindow* window = m_services.window()) showAndFocusWindow(*window);
        break;
    case TrayEntry::close:
        co_await m_services.exitApp();
        break;
    }
}

} // namespace loomtide
