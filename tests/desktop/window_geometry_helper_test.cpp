/*
 * Checks how WindowGeometryHelper restores a window's bounds at start and which bounds it agrees
 * to store. Each test gets a real PreferencesStore in a temporary folder, with fake screens and a
 * shell that counts requests to centre. Stored bounds are used when their position lies on a
 * display; otherwise the window takes a default size, fitted to the primary display, and is
 * centred. Storing applies the same position test, so bounds off the displays leave the earlier
 * ones in place.
 */
#include "desktop/window_geometry_helper.h"

#include "../core/store/store_test_support.h"
#include "core/util/shell_bridge.h"
#include "run_task.h"

#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

class FakeScreens final : public ScreenService {
public:
    DisplayInfo primary{QSize(1920, 1080), QSize(1920, 1040)};
    // Copied from primary once, at construction: a test that later changes primary leaves this
    // list as it was, and the other way round.
    std::vector<DisplayInfo> all{primary};
    int listCalls = 0;
    DisplayInfo primaryDisplay() override { return primary; }
    std::vector<DisplayInfo> displays() override
    {
        ++listCalls;
        return all;
    }
};

class RecordingShell final : public ShellBridge {
public:
    int centered = 0;
    bool failCenter = false;
    QCoro::Task<bool> copyImage(const QString&) override { co_return false; }
    QCoro::Task<std::vector<NetworkInterfaceAddress>> getNetworkInterfaceAddresses() override { co_return {}; }
    QCoro::Task<std::optional<QString>> getAppGroupDirectory() override { co_return std::nullopt; }
    QCoro::Task<bool> centerWindow() override
    {
        ++centered;
        // Thrown inside a coroutine, so the failure reaches the helper when it awaits the task.
        if (failCenter) throw ShellBridgeError(QStringLiteral("not available"));
        co_return true;
    }
    QCoro::Task<std::optional<bool>> isAppWindowOnTop() override { co_return std::nullopt; }
};

class GeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        PreferencesStore::OpenOptions options;
        options.folder = m_dir.path();
        options.computerName = [] { return QStringLiteral("test-host"); };
        options.createContext = [] { return test::testIdentity(); };
        m_store = test::runTask(PreferencesStore::open(m_locale, options));
        m_helper = std::make_unique<WindowGeometryHelper>(*m_store, m_screens, m_shell);
    }

    // Members are destroyed from the bottom up: the helper goes before the store, screens and
    // shell it was built on, and the folder is removed last.
    QTemporaryDir m_dir;
    test::FakeLocaleApplier m_locale;
    std::unique_ptr<PreferencesStore> m_store;
    FakeScreens m_screens;
    RecordingShell m_shell;
    std::unique_ptr<WindowGeometryHelper> m_helper;
};

} // namespace

TEST_F(GeometryTest, IsOnAnyDisplayTable)
{
    const DisplayInfo full{QSize(1920, 1080), std::nullopt};
    const DisplayInfo tall{QSize(1080, 1920), std::nullopt};
    // Displays are treated as one box with widths added up and the greatest height, and its right
    // and bottom edges lie outside. Two full displays give 3840 x 1080, so x = 3839 is on and x =
    // 3840 is off. full with tall gives 3000 x 1920, so (100, 1500) is on and (3000, 100) is off.
    struct Case {
        std::vector<DisplayInfo> displays;
        QPointF point;
        bool on;
    };
    const std::vector<Case> cases{
        {{full}, {0, 0}, true},
        {{full}, {1919, 1079}, true},
        {{full}, {1919.5, 1079.5}, true},
        {{full}, {1920, 0}, false},
        {{full}, {0, 1080}, false},
        {{full}, {-1, 5}, false},
        {{full}, {5, -1}, false},
        {{full, full}, {1920, 0}, true},
        {{full, full}, {3839, 1079}, true},
        {{full, full}, {3840, 0}, false},
        // The box is as tall as the tallest display so far, whichever one it is.
        {{full, tall}, {100, 1500}, true},
        {{tall, full}, {2500, 1900}, true},
        {{full, tall}, {3000, 100}, false},
    };
    for (const Case& c : cases) {
        m_screens.all = c.displays;
        EXPECT_EQ(m_helper->isOnAnyDisplay(c.point), c.on)
            << c.point.x() << "," << c.point.y() << " on " << c.displays.size() << " displays";
    }
}

TEST_F(GeometryTest, NoPositionIsOffWithoutAskingAndNoDisplaysIsAFailure)
{
    EXPECT_FALSE(m_helper->isOnAnyDisplay(std::nullopt));
    // A missing position is answered before the screens are queried; with a position, an empty
    // display list throws instead of counting as off.
    EXPECT_EQ(m_screens.listCalls, 0);
    m_screens.all.clear();
    EXPECT_THROW(m_helper->isOnAnyDisplay(QPointF(0, 0)), Error);
}

TEST_F(GeometryTest, NothingStoredGivesTheDefaultSizeCentred)
{
    QWindow window;
    test::runTask(m_helper->restoreGeometry(window));
    EXPECT_EQ(window.minimumSize(), QSize(400, 500));
    EXPECT_EQ(window.size(), QSize(820, 680));
    EXPECT_EQ(m_shell.centered, 1);
}

TEST_F(GeometryTest, StoredBoundsOnADisplayAreUsed)
{
    // Written straight to the store, so the helper's own check on storing plays no part in what is
    // restored.
    test::runTask(m_store->setWindowDimensions(QPointF(300, 200), QSizeF(900, 700)));
    QWindow window;
    test::runTask(m_helper->restoreGeometry(window));
    EXPECT_EQ(window.size(), QSize(900, 700));
    EXPECT_EQ(window.framePosition(), QPoint(300, 200));
    EXPECT_EQ(m_shell.centered, 0);
}

TEST_F(GeometryTest, StoredPositionOffEveryDisplayGivesTheDefaultSizeCentred)
{
    // x = -200 is left of the box that starts at 0, so the stored size is dropped along with the
    // position.
    test::runTask(m_store->setWindowDimensions(QPointF(-200, 40), QSizeF(900, 700)));
    QWindow window;
    test::runTask(m_helper->restoreGeometry(window));
    EXPECT_EQ(window.size(), QSize(820, 680));
    EXPECT_EQ(m_shell.centered, 1);
}

TEST_F(GeometryTest, DefaultSizeShrinksToTheWorkAreaButNotBelowTheMinimum)
{
    // The default 820 x 680 is first cut to the work area, or to the full size if there is none,
    // then raised to the minimum 400 x 500. For a 640 x 440 work area that gives 640 x 440 and
    // then 640 x 500. Nothing is stored between rounds, so each restore takes this default path.
    struct Case {
        DisplayInfo primary;
        QSize expected;
    };
    const std::vector<Case> cases{
        {{QSize(1024, 768), QSize(1024, 600)}, QSize(820, 600)},
        {{QSize(800, 600), std::nullopt}, QSize(800, 600)},
        {{QSize(640, 480), QSize(640, 440)}, QSize(640, 500)},
        {{QSize(320, 240), QSize(320, 200)}, QSize(400, 500)},
    };
    m_shell.failCenter = true; // a failure to centre is ignored
    for (const Case& c : cases) {
        m_screens.primary = c.primary;
        QWindow window;
        test::runTask(m_helper->restoreGeometry(window));
        EXPECT_EQ(window.size(), c.expected) << c.primary.size.width() << "x" << c.primary.size.height();
    }
}

TEST_F(GeometryTest, BoundsOffEveryDisplayAreNotStoredAndTheEarlierOnesStay)
{
    test::runTask(m_helper->storeIfOnDisplay(QPointF(10, 20), QSizeF(500, 600)));
    // x = -5 is off the display, so this call must leave position and size from the first one
    // untouched.
    test::runTask(m_helper->storeIfOnDisplay(QPointF(-5, 0), QSizeF(1000, 1000)));
    const WindowDimensions stored = m_store->getWindowDimensions();
    EXPECT_EQ(stored.position, QPointF(10, 20));
    EXPECT_EQ(stored.size, QSizeF(500, 600));
}
