/*
 * Builds the system tray icon and its two-entry menu, and passes clicks on them on as signals.
 * initTray() tears down the old pair, assembles a new one in local variables and hands it to the
 * members last, so an exception on the way leaves no tray rather than half of one. removeTray()
 * empties the members at once but lets the event loop delete the objects.
 */
#include "desktop/tray.h"

#include "core/util/log.h"
#include "i18n/locale_settings.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace loomtide {

DesktopTray::DesktopTray(QObject* parent) : QObject(parent)
{}

// Defined here because the header only forward-declares QMenu and QSystemTrayIcon, which
// unique_ptr needs complete to delete.
DesktopTray::~DesktopTray() = default;

void DesktopTray::initTray()
{
    try {
        removeTray();
        auto icon = std::make_unique<QSystemTrayIcon>();
        icon->setIcon(QIcon(QStringLiteral(":/assets/img/menubar-36.png")));
        auto menu = std::make_unique<QMenu>();
        TextCatalog& texts = catalog();
        QAction* open = menu->addAction(texts.trayMenu()->show());
        open->setData(QStringLiteral("open"));
        QAction* close = menu->addAction(texts.trayMenu()->quit());
        close->setData(QStringLiteral("close"));
        for (QAction* action : {open, close}) {
            connect(action, &QAction::triggered, this,
                    [this, key = action->data().toString()] { emit menuItemClicked(key); });
        }
        // The icon does not take ownership of the menu, so m_menu has to keep it alive.
        icon->setContextMenu(menu.get());
        icon->setToolTip(texts.appName());
        connect(icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) emit iconClicked();
            if (reason == QSystemTrayIcon::Context) emit iconRightClicked();
        });
        icon->show();
        m_menu = std::move(menu);
        m_icon = std::move(icon);
    } catch (const std::exception& e) {
        Logger::get(QStringLiteral("TrayHelper"))
            .warning(QStringLiteral("Failed to init tray"), QString::fromUtf8(e.what()));
    }
}

void DesktopTray::removeTray()
{
    if (m_icon) m_icon->hide();
    // The tray's own Quit lands here while its menu is still handling the click: icon and menu go
    // once that has returned, not under it.
    if (m_icon) m_icon.release()->deleteLater();
    // release() clears the pointer now, so menuEntries() is empty before the deletion runs.
    if (m_menu) m_menu.release()->deleteLater();
}

bool DesktopTray::isShown() const
{
    return m_icon && m_icon->isVisible();
}

QList<std::pair<QString, QString>> DesktopTray::menuEntries() const
{
    QList<std::pair<QString, QString>> entries;
    if (!m_menu) return entries;
    for (QAction* action : m_menu->actions())
        entries.append({action->data().toString(), action->text()});
    return entries;
}

} // namespace loomtide
