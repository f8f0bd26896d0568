/*
 * Drives TrayWatcher with icon clicks and menu keys against a real QWindow and DesktopTray, while
 * a counter stands in for leaving the application. Handlers are awaited directly through runTask,
 * except for one close entry that is sent through the tray's own signal.
 */
#include "desktop/tray_watcher.h"

#include "core/clipboard/memory_clipboard_access.h"
#include "core/util/linux_shell_bridge.h"
#include "desktop/tray.h"
#include "run_task.h"

#include <QWindow>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

struct TrayFixture {
    MemoryClipboardAccess clipboard;
    QWindow window;
    LinuxShellBridge shell{clipboard, [this] { return &window; }};
    DesktopTray tray;
    int exits = 0;
    // Declared last, so the tray, shell, window and counter handed to it are built before it and
    // destroyed after it.
    TrayWatcher watcher{tray, TrayWatcherServices{[this] { return &window; }, shell,
                                                  [this]() -> QCoro::Task<> {
                                                      ++exits;
                                                      co_return;
                                                  }}};
};

} // namespace

TEST(TrayWatcher, IconClickHidesAWindowInFrontAndBringsBackOneThatIsNot)
{
    TrayFixture f;
    f.window.show();
    f.window.requestActivate();
    ASSERT_TRUE(test::waitUntil([&] { return f.window.isActive(); }));
    test::runTask(f.watcher.onIconClick());
    EXPECT_FALSE(f.window.isVisible());
    test::runTask(f.watcher.onIconClick());
    EXPECT_TRUE(f.window.isVisible());

    f.window.showMinimized();
    test::drainEvents();
    test::runTask(f.watcher.onIconClick()); // minimised is never in front: restored
    EXPECT_TRUE(f.window.isVisible());
    EXPECT_FALSE(f.window.windowStates() & Qt::WindowMinimized);
    EXPECT_EQ(f.exits, 0);
}

TEST(TrayWatcher, MenuEntriesByKey)
{
    TrayFixture f;
    test::runTask(f.watcher.onMenuItemClick(QStringLiteral("open")));
    EXPECT_TRUE(f.window.isVisible());
    test::runTask(f.watcher.onMenuItemClick(QStringLiteral("other")));
    // Neither opening the window nor an unknown key may end the application.
    EXPECT_EQ(f.exits, 0);
    // The menu's own signal reaches the watcher.
    f.tray.initTray();
    // Nobody awaits the handler started by a signal, so the test waits for the counter instead of
    // reading it at once.
    emit f.tray.menuItemClicked(QStringLiteral("close"));
    ASSERT_TRUE(test::waitUntil([&] { return f.exits == 1; }));
    EXPECT_EQ(toText(TrayEntry::open), "TrayEntry.open");
    EXPECT_EQ(trayEntryForKey(QStringLiteral("close")), TrayEntry::close);
}
