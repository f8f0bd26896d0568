/*
 * Checks how WindowWatcher saves a window's bounds and answers requests to close it, and how
 * showAtStart treats hidden starts. Moves are saved after 300 ms of quiet, measured on a fake
 * clock that advances only when a test says so. A close request saves at once, then hides the
 * window behind the tray, minimises it when no tray is available, or runs the exit callback when
 * closing to the tray is off. The fixture's flags choose between these outcomes, and its counters
 * record file writes and exits. Events must be drained after a move before the clock advances.
 */
#include "desktop/window_watcher.h"

#include "../core/store/store_test_support.h"
#include "core/util/async.h"
#include "core/util/shell_bridge.h"
#include "desktop/window_actions.h"
#include "desktop/window_geometry_helper.h"
#include "fake_time_source.h"
#include "log_capture.h"
#include "run_task.h"

#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

// One display large enough that the positions used with the fixture's helper lie on it; off a
// display, nothing would be stored and the write counts would stay at zero.
class BigScreens final : public ScreenService {
public:
    DisplayInfo primaryDisplay() override { return DisplayInfo{QSize(4000, 3000), std::nullopt}; }
    std::vector<DisplayInfo> displays() override { return {primaryDisplay()}; }
};

class NoShell final : public ShellBridge {
public:
    QCoro::Task<bool> copyImage(const QString&) override { co_return false; }
    QCoro::Task<std::vector<NetworkInterfaceAddress>> getNetworkInterfaceAddresses() override { co_return {}; }
    QCoro::Task<std::optional<QString>> getAppGroupDirectory() override { co_return std::nullopt; }
    QCoro::Task<bool> centerWindow() override { co_return true; }
    QCoro::Task<std::optional<bool>> isAppWindowOnTop() override
    {
        throw ShellBridgeError(QStringLiteral("not available"));
        // Never reached, but a co_return in the body is what makes this a coroutine, so the error
        // travels in the task instead of escaping from the call itself.
        co_return std::nullopt;
    }
};

// A shown window under a watcher, over a real store whose file writes are counted.
class WatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        PreferencesStore::OpenOptions options;
        options.folder = m_dir.path();
        options.computerName = [] { return QStringLiteral("test-host"); };
        options.createContext = [] { return test::testIdentity(); };
        m_store = test::runTask(PreferencesStore::open(m_locale, options));
        // Runs before each commit of the preferences file, which lets the tests count real writes
        // and not just calls to the store.
        m_store->fileForTest().setBeforeCommitForTest([this] { ++m_writes; });
        m_helper = std::make_unique<WindowGeometryHelper>(*m_store, m_screens, m_shell);
        m_window.resize(500, 600);
        m_window.setPosition(100, 100);
        m_window.show();
        // Showing a window brings move, resize and expose events of its own; they are handled
        // here, before a watcher exists that could take them for the user's.
        ASSERT_TRUE(test::waitUntil([this] { return m_window.isExposed(); }));
        test::drainEvents();
    }

    std::unique_ptr<WindowWatcher> makeWatcher()
    {
        auto watcher = std::make_unique<WindowWatcher>(
            m_window, m_helper.get(),
            WindowWatcherServices{m_time, [this] { return m_closeToTray; }, [this] { return m_trayAvailable; },
                                  [this](bool alreadyHidden) -> QCoro::Task<> {
                                      m_exits << alreadyHidden;
                                      // With m_holdExit set, the exit stays unfinished until the
                                      // gate is answered, so a test can act while the close is
                                      // still under way.
                                      if (m_holdExit) co_await m_exitGate.wait();
                                  }});
        // Writes made while the store was being set up do not count.
        m_writes = 0;
        return watcher;
    }

    void moveTo(int x, int y)
    {
        m_window.setFramePosition(QPoint(x, y));
        // Delivers the move to the watcher before the caller advances the clock; otherwise the
        // wait would start from the wrong moment.
        test::drainEvents();
    }

    QTemporaryDir m_dir;
    test::FakeLocaleApplier m_locale;
    std::unique_ptr<PreferencesStore> m_store;
    BigScreens m_screens;
    NoShell m_shell;
    std::unique_ptr<WindowGeometryHelper> m_helper;
    test::FakeTimeSource m_time;
    QWindow m_window;
    int m_writes = 0;
    bool m_closeToTray = true;
    bool m_trayAvailable = true;
    bool m_holdExit = false;
    OneShot<bool> m_exitGate;
    QList<bool> m_exits;
};

} // namespace

// Each move restarts the wait: they come at 0, 200 and 400 ms, and at 699 ms there is still no
// write because only 299 ms have passed since the last one. One more millisecond completes the
// 300.
TEST_F(WatcherTest, MovesWithin300msStoreOnceWithTheLastPosition)
{
    auto watcher = makeWatcher();
    moveTo(150, 120);
    m_time.advance(Millis(200));
    moveTo(180, 130);
    m_time.advance(Millis(200));
    moveTo(210, 140);
    m_time.advance(Millis(299));
    test::drainEvents();
    EXPECT_EQ(m_writes, 0);
    m_time.advance(Millis(1));
    ASSERT_TRUE(test::waitUntil([this] { return m_writes > 0; }));
    // Gives a second, unwanted write the chance to show up before the count is checked.
    test::drainEvents();
    EXPECT_EQ(m_writes, 1);
    const WindowDimensions stored = m_store->getWindowDimensions();
    // The outer frame: its position, and the client area with the frame around it.
    EXPECT_EQ(stored.position, QPointF(210, 140));
    const QMargins frame = m_window.frameMargins();
    EXPECT_EQ(stored.size, QSizeF(500 + frame.left() + frame.right(), 600 + frame.top() + frame.bottom()));
}

TEST_F(WatcherTest, CloseDuringAPendingPersistStoresOnceAndKeepsRunningBehindTheTray)
{
    auto watcher = makeWatcher();
    watcher->setPreventClose(true);
    moveTo(260, 170);
    m_time.advance(Millis(100));
    // The window's close button, as the window system delivers it.
    m_window.close();
    ASSERT_TRUE(test::waitUntil([&] { return !watcher->isClosing(); }));
    EXPECT_FALSE(m_window.isVisible());
    // The clock still stands 100 ms after the move, so this write came from the close and not from
    // the delayed persist.
    EXPECT_EQ(m_writes, 1);
    EXPECT_EQ(m_store->getWindowDimensions().position->x(), 260);
    // The persist that was pending when the close came is gone.
    m_time.advance(Millis(1000));
    test::drainEvents();
    EXPECT_EQ(m_writes, 1);
    EXPECT_TRUE(m_exits.isEmpty());
}

TEST_F(WatcherTest, CloseToTrayOffExitsWithTheWindowAlreadyHiddenAndDropsASecondRequest)
{
    m_closeToTray = false;
    m_holdExit = true;
    auto watcher = makeWatcher();
    bool firstDone = false;
    // The lambda takes its references as parameters, not captures: parameters live in the
    // coroutine's frame, while the closure is destroyed at the end of this statement, when the
    // coroutine is still suspended at the gate.
    startDetached(
        [](WindowWatcher& w, bool& done) -> QCoro::Task<> {
            co_await w.handleCloseRequest();
            done = true;
        }(*watcher, firstDone),
        QStringLiteral("close"));
    ASSERT_TRUE(test::waitUntil([this] { return !m_exits.isEmpty(); }));
    EXPECT_TRUE(watcher->isClosing());
    test::runTask(watcher->handleCloseRequest()); // dropped: returns at once
    // A single entry shows that the second request started no exit, and its value says the window
    // was hidden before the exit ran.
    EXPECT_EQ(m_exits, QList<bool>{true});
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_EQ(m_writes, 1);
    m_exitGate.answer(true);
    ASSERT_TRUE(test::waitUntil([&] { return firstDone; }));
    EXPECT_TRUE(watcher->isClosing()); // the process is ending
}

TEST_F(WatcherTest, WithoutATrayHostClosingMinimisesInsteadOfHiding)
{
    m_trayAvailable = false;
    auto watcher = makeWatcher();
    test::LogCapture capture(LogLevel::Warning);
    test::runTask(watcher->handleCloseRequest());
    // Qt counts a minimised window as visible, so the window state is what tells this outcome from
    // an ordinary shown window.
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_TRUE(m_window.windowStates() & Qt::WindowMinimized);
    EXPECT_FALSE(watcher->isClosing());
    EXPECT_TRUE(m_exits.isEmpty());
    EXPECT_EQ(capture.messages(), QStringList{"No system tray: minimizing the window instead of hiding it"});
}

TEST_F(WatcherTest, CloseButtonClosesUntilTheFirstFrameTurnsPreventCloseOn)
{
    QWindow fresh;
    // Without a geometry helper there are no bounds to save, which leaves only the close handling
    // under test.
    WindowWatcher watcher(fresh, nullptr,
                          WindowWatcherServices{m_time, [] { return true; }, [] { return true; },
                                                [](bool) -> QCoro::Task<> { co_return; }});
    EXPECT_FALSE(watcher.preventClose());
    fresh.show();
    ASSERT_TRUE(test::waitUntil([&] { return watcher.preventClose(); }));
    fresh.close();
    test::drainEvents();
    // Handled as a close request: hidden behind the tray, not closed.
    EXPECT_FALSE(fresh.isVisible());
    // QWindow::close() destroys the platform window when the close is accepted, whereas hiding
    // keeps it. The handle therefore tells the two apart here, and its absence at the end proves a
    // real close.
    EXPECT_NE(fresh.handle(), nullptr);
    watcher.setPreventClose(false);
    fresh.show();
    fresh.close();
    EXPECT_EQ(fresh.handle(), nullptr);
}

TEST(ShowAtStart, HiddenStartsStayHiddenOnlyWhereATrayCanBringThemBack)
{
    // A hidden start without a tray becomes a minimised window, so the user can still reach it;
    // that is the one case expected to log a warning.
    struct Case {
        bool startHidden;
        bool trayAvailable;
        bool visible;
        bool minimized;
    };
    for (const Case& c : {Case{false, true, true, false}, Case{false, false, true, false},
                          Case{true, true, false, false}, Case{true, false, true, true}}) {
        QWindow window;
        test::LogCapture capture(LogLevel::Warning);
        showAtStart(window, c.startHidden, c.trayAvailable);
        test::drainEvents();
        EXPECT_EQ(window.isVisible(), c.visible) << c.startHidden << c.trayAvailable;
        EXPECT_EQ(bool(window.windowStates() & Qt::WindowMinimized), c.minimized) << c.startHidden << c.trayAvailable;
        EXPECT_EQ(capture.records().size(), c.minimized ? 1u : 0u);
    }
}

// The offscreen platform frames its windows, as a window manager does: the bounds stored after one
// start come back unchanged at the next, the window neither growing nor shrinking by its frame.
TEST_F(WatcherTest, BoundsStayTheSameOverThreeRestarts)
{
    // The fixture's own window has no watcher in this test, so the stored bounds come from the
    // windows made in the loop.
    QtScreenService screens;
    std::optional<WindowDimensions> first;
    for (int start = 0; start < 3; ++start) {
        WindowGeometryHelper helper(*m_store, screens, m_shell);
        QWindow window;
        test::runTask(helper.restoreGeometry(window));
        WindowWatcher watcher(window, &helper,
                              WindowWatcherServices{m_time, [] { return true; }, [] { return true; },
                                                    [](bool) -> QCoro::Task<> { co_return; }});
        window.show();
        ASSERT_TRUE(test::waitUntil([&] { return window.isExposed(); }));
        // With a frame of zero width, mixing up inner and outer bounds would go unnoticed.
        ASSERT_FALSE(window.frameMargins().isNull());
        // Later starts do not move the window, so (40, 30) can only come from what the first one
        // stored.
        if (start == 0) window.setFramePosition(QPoint(40, 30)); // the user moves it once
        test::drainEvents();
        m_time.advance(Millis(300));
        // Waits for the first start's write; on later starts a position is already stored, so this
        // returns at once and the drain below lets any new write land.
        ASSERT_TRUE(test::waitUntil([&] { return m_store->getWindowDimensions().position.has_value(); }));
        test::drainEvents();
        const WindowDimensions stored = m_store->getWindowDimensions();
        EXPECT_EQ(stored.position, QPointF(40, 30)) << "start " << start;
        if (!first) first = stored;
        EXPECT_EQ(stored, *first) << "start " << start;
    }
}
