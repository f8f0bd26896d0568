#include "desktop/tray.h"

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
