#include "desktop/tray.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <gtest/gtest.h>

using namespace loomtide;

TEST(DesktopTray, MenuHasOpenAndCloseFromTheCatalogue)
{
    DesktopTray tray;
    tray.initTray();
    using Entry = std::pair<QString, QString>;
    EXPECT_EQ(tray.menuEntries(), (QList<Entry>{{"open", "Show Loomtide"}, {"close", "Quit"}}));
    tray.initTray(); // rebuilt, not doubled
    EXPECT_EQ(tray.menuEntries().size(), 2);
    tray.removeTray();
    EXPECT_TRUE(tray.menuEntries().isEmpty());
    EXPECT_FALSE(tray.isShown());
}

// Quit chosen in the tray's own menu removes the tray while the menu still handles the click: the
// menu must outlive that click and go afterwards.
TEST(DesktopTray, RemovedFromItsOwnMenuTheMenuGoesOnceTheClickIsHandled)
{
    // Menus of earlier trays go first, so the one found is this tray's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DesktopTray tray;
    tray.initTray();
    QMenu* menu = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* candidate = qobject_cast<QMenu*>(widget);
        if (candidate && candidate->actions().size() == 2 && candidate->actions().last()->text() == "Quit")
            menu = candidate;
    }
    ASSERT_TRUE(menu);
    QPointer<QMenu> held(menu);
    bool menuAliveAfterRemoval = false;
    QObject::connect(&tray, &DesktopTray::menuItemClicked, &tray, [&](const QString& key) {
        EXPECT_EQ(key, "close");
        tray.removeTray();
        menuAliveAfterRemoval = !held.isNull();
    });
    menu->actions().last()->trigger();
    EXPECT_TRUE(menuAliveAfterRemoval);
    EXPECT_TRUE(tray.menuEntries().isEmpty());
    EXPECT_FALSE(tray.isShown());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(held.isNull());
}
