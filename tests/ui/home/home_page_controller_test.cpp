/*
 * Drives the home page controller directly, without any QML, and checks what it announces and asks
 * of its services. Tests change the width, tab, destination or start-up state, then read the
 * getters, the signal counts and the calls recorded by the fixture. Tasks are run to their end
 * with runTask, while work put off until after the frame needs drainEvents before its result
 * shows. Tests that may start the server leave at once outside a test namespace.
 */
#include "home_fixture.h"

#include "core/util/error.h"
#include "i18n/locale_settings.h"

#include <QSignalSpy>

namespace loomtide::test {
namespace {

using Page = HomePageController::StandalonePage;

// TearDown runs while the controller and container are still alive, because the fixture's members
// go only with the test object.
class HomePageControllerTest : public HomeFixture, public ::testing::Test {
protected:
    // The interface language is process-wide: the next test starts in English again.
    void TearDown() override { runTask(LocaleSettings::instance().setLocale(AppLocale::en)); }
};

// These are free functions, so a plain TEST without the fixture is enough.
TEST(HomeTabsTest, NamesLabelsAndAppIconSizes)
{
    EXPECT_EQ(homeTabName(HomeTabs::Clipboard), QStringLiteral("HomeTab.clipboard"));
    EXPECT_EQ(homeTabName(HomeTabs::About), QStringLiteral("HomeTab.about"));
    // An index that belongs to no tab gives an empty name instead of failing.
    EXPECT_EQ(homeTabName(5), QString());
    EXPECT_EQ(homeTabLabel(HomeTabs::Clipboard), catalog().home()->clipboard());
    EXPECT_EQ(homeTabLabel(HomeTabs::History), catalog().history()->title());
    EXPECT_EQ(homeTabLabel(HomeTabs::Devices), catalog().devices()->title());
    EXPECT_EQ(homeTabLabel(HomeTabs::Settings), catalog().settings()->title());
    EXPECT_EQ(homeTabLabel(HomeTabs::About), catalog().about()->title());

    // The upper bounds are inclusive: 1.0 still takes 256 and 2.0 still takes 512, while 2.01
    // already moves on to 1024. Ratios below 1 share the smallest icon.
    const struct {
        double ratio;
        const char* icon;
    } cases[] = {{0.5, "256"}, {1.0, "256"}, {1.25, "512"}, {2.0, "512"}, {2.01, "1024"}, {3.0, "1024"}};
    for (const auto& c : cases)
        EXPECT_EQ(appIconForPixelRatio(c.ratio),
                  QStringLiteral(":/assets/img/app_icon-%1.png").arg(QLatin1String(c.icon)))
            << c.ratio;
}

// Each tab's floating button; the history tab's goes away in its selection mode and comes back.
TEST_F(HomePageControllerTest, FloatingButtonPerTab)
{
    // NoIcon stands for no button at all, so the visibility expected below is derived from the
    // icon column.
    const struct {
        int tab;
        Icon icon;
        QString toolTip;
    } cases[] = {
        {HomeTabs::Clipboard, Icon::Tune, catalog().home()->options()},
        {HomeTabs::History, Icon::ClearHistory, catalog().history()->clear()},
        {HomeTabs::Devices, Icon::Add, catalog().devices()->addTooltip()},
        {HomeTabs::Settings, Icon::NoIcon, QString()},
        {HomeTabs::About, Icon::NoIcon, QString()},
    };
    // 1000 is wide, which keeps the settings row clear of the switch to the clipboard that
    // narrowing brings.
    controller->setWindowWidth(1000);
    for (const auto& c : cases) {
        controller->selectTab(c.tab);
        // An assertion, since the button checks would say nothing about this row if the tab had
        // not changed.
        ASSERT_EQ(controller->tab(), c.tab);
        EXPECT_EQ(controller->fabVisible(), c.icon != Icon::NoIcon) << c.tab;
        EXPECT_EQ(controller->fabIcon(), c.icon) << c.tab;
        EXPECT_EQ(controller->fabToolTip(), c.toolTip) << c.tab;
    }

    controller->selectTab(HomeTabs::History);
    // Created after the tab is selected, so the count covers the selection mode alone.
    QSignalSpy fabChanges(controller.get(), &HomePageController::fabChanged);
    controller->setHistorySelectionMode(true);
    EXPECT_FALSE(controller->fabVisible());
    EXPECT_EQ(controller->fabIcon(), Icon::NoIcon);
    QSignalSpy pressed(controller.get(), &HomePageController::fabTriggered);
    // A press while the button is hidden must not reach the history tab.
    controller->fabPressed();
    EXPECT_EQ(pressed.count(), 0);
    // Setting the mode it already has is not announced: the count stays at 1.
    controller->setHistorySelectionMode(true);
    EXPECT_EQ(fabChanges.count(), 1);
    controller->setHistorySelectionMode(false);
    EXPECT_TRUE(controller->fabVisible());
    controller->fabPressed();
    ASSERT_EQ(pressed.count(), 1);
    // The signal carries the tab's index, which tells the receivers whose button was pressed.
    EXPECT_EQ(pressed.first().first().toInt(), static_cast<int>(HomeTabs::History));

    // The devices tab keeps its button whatever the history tab's mode.
    controller->setHistorySelectionMode(true);
    controller->selectTab(HomeTabs::Devices);
    EXPECT_TRUE(controller->fabVisible());

    // Once the page is gone the history tab's callback changes nothing.
    controller->dispose();
    // The mode was left at true above, so a value still true afterwards proves that the call was
    // ignored.
    controller->setHistorySelectionMode(false);
    EXPECT_TRUE(controller->historySelectionMode());
}

// Compact by the layout's one rule (isCompactWidth), announced as it flips.
TEST_F(HomePageControllerTest, CompactBelow700AndTheBottomBarMarksTheFirstThreeTabs)
{
    // Wide until the window's width arrives.
    EXPECT_FALSE(controller->compact());
    QSignalSpy compactChanges(controller.get(), &HomePageController::compactChanged);
    // The changes column is a running total. 699 flips wide to compact (1), 420 and 699.5 stay
    // compact, 700 flips back (2), 1100 stays wide and 0 flips again (3). 699.5 also shows that
    // the width is not rounded up to 700 before it is compared.
    const struct {
        double width;
        bool compact;
        int changes;
    } cases[] = {{699, true, 1}, {420, true, 1}, {699.5, true, 1}, {700, false, 2}, {1100, false, 2}, {0, true, 3}};
    for (const auto& c : cases) {
        controller->setWindowWidth(c.width);
        EXPECT_EQ(controller->compact(), c.compact) << c.width;
        EXPECT_EQ(controller->compact(), isCompactWidth(c.width)) << c.width;
        EXPECT_EQ(compactChanges.count(), c.changes) << c.width;
    }
    // The last row left the width at 0, so the window is made wide again before tabs are picked.
    controller->setWindowWidth(700);

    for (int tab : {0, 1, 2}) {
        controller->selectTab(tab);
        EXPECT_EQ(controller->bottomBarIndex(), tab);
    }
    // A tab without a place in the bottom bar marks the first entry, although the tab itself stays
    // About.
    controller->selectTab(HomeTabs::About);
    EXPECT_EQ(controller->bottomBarIndex(), 0);
    // Out of range: nothing changes.
    controller->selectTab(7);
    controller->selectTab(-1);
    EXPECT_EQ(controller->tab(), HomeTabs::About);
}

// A language change announces the tab labels, the title and the floating button's tool tip again.
TEST_F(HomePageControllerTest, TabTextsFollowTheLanguage)
{
    controller->setWindowWidth(1000);
    controller->selectTab(HomeTabs::History);
    QSignalSpy tabChanges(controller.get(), &HomePageController::tabChanged);
    QSignalSpy fabChanges(controller.get(), &HomePageController::fabChanged);
    // German comes first because the test begins in English, so each row is a real change of
    // language.
    const struct {
        AppLocale locale;
        const char* title;
        const char* clipboard;
        const char* fabToolTip;
    } cases[] = {{AppLocale::de, "Verlauf", "Zwischenablage", "Leeren"},
                 {AppLocale::en, "History", "Clipboard", "Clear"}};
    // Each switch must announce both signals exactly once: 1 after German, 2 after English.
    int changes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        runTask(LocaleSettings::instance().setLocale(c.locale));
        ++changes;
        EXPECT_EQ(tabChanges.count(), changes);
        EXPECT_EQ(fabChanges.count(), changes);
        // The expected texts are literals and not catalog lookups, so a catalog stuck in one
        // language would fail here.
        EXPECT_EQ(controller->tabTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(controller->tabLabels().value(HomeTabs::Clipboard), QString::fromUtf8(c.clipboard));
        EXPECT_EQ(controller->fabToolTip(), QString::fromUtf8(c.fabToolTip));
    }
}

// Narrowing the window while settings is shown marks the clipboard at once and selects it after the
// frame; a wide window keeps settings.
TEST_F(HomePageControllerTest, NarrowingWhileOnSettingsSelectsTheClipboardAfterTheFrame)
{
    controller->setWindowWidth(900);
    // This call is not awaited, unlike runDestination elsewhere, so the events are drained before
    // the tab is read.
    controller->destinationSelected(HomeTabs::Settings, false);
    drainEvents();
    ASSERT_EQ(controller->tab(), HomeTabs::Settings);
    // 700 is the narrowest wide width, so even after the events are handled settings must stay.
    controller->setWindowWidth(700);
    drainEvents();
    EXPECT_EQ(controller->tab(), HomeTabs::Settings);

    QSignalSpy tabChanges(controller.get(), &HomePageController::tabChanged);
    // Between the flip and the drained events the two getters differ on purpose: the bar already
    // marks 0 while the tab is still settings.
    controller->setWindowWidth(699);
    EXPECT_TRUE(controller->compact());
    EXPECT_EQ(controller->bottomBarIndex(), 0);
    EXPECT_EQ(controller->tab(), HomeTabs::Settings);
    // A second compact width arrives before the postponed selection has run; still, one tab change
    // is expected in total.
    controller->setWindowWidth(650);
    drainEvents();
    EXPECT_EQ(controller->tab(), HomeTabs::Clipboard);
    EXPECT_EQ(tabChanges.count(), 1);
    EXPECT_TRUE(ui.calls().empty());
}

// The drawer pushes settings and about as pages of their own and keeps the tab; the side panel
// selects them as tabs; the sixth destination opens the server sheet.
TEST_F(HomePageControllerTest, DestinationsOfTheDrawerAndTheSidePanel)
{
    controller->setWindowWidth(500);
    controller->selectTab(HomeTabs::Devices);

    // Only the about page shows the app icon, so opening settings preloads nothing.
    runTask(controller->runDestination(HomeTabs::Settings, true));
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].page, Page::settings);
    EXPECT_EQ(controller->tab(), HomeTabs::Devices);
    EXPECT_TRUE(preloaded.isEmpty());

    // The ratio is read when the destination runs: 2.0 picks the 512 icon. The preload gets the
    // ":/" resource path and the page gets the "qrc:/" address of the same image.
    pixelRatio = 2.0;
    runTask(controller->runDestination(HomeTabs::About, true));
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[1].page, Page::about);
    EXPECT_EQ(pushed[1].icon, QUrl(QStringLiteral("qrc:/assets/img/app_icon-512.png")));
    EXPECT_EQ(preloaded, QStringList{QStringLiteral(":/assets/img/app_icon-512.png")});
    EXPECT_EQ(controller->tab(), HomeTabs::Devices);

    // An icon that fails to load still lets the page open.
    failImageLoad = true;
    pixelRatio = 3.0;
    runTask(controller->runDestination(HomeTabs::About, true));
    ASSERT_EQ(pushed.size(), 3u);
    EXPECT_EQ(pushed[2].icon, QUrl(QStringLiteral("qrc:/assets/img/app_icon-1024.png")));

    // Unlike settings and about, history is selected as a tab even from the drawer, so nothing
    // more is pushed.
    runTask(controller->runDestination(HomeTabs::History, true));
    EXPECT_EQ(controller->tab(), HomeTabs::History);

    controller->setWindowWidth(1200);
    runTask(controller->runDestination(HomeTabs::About, false));
    EXPECT_EQ(controller->tab(), HomeTabs::About);
    EXPECT_EQ(pushed.size(), 3u);

    // The server destination is not a tab: it shows one sheet and leaves About selected.
    runTask(controller->runDestination(HomeTabs::kServerDestination, false));
    EXPECT_EQ(ui.callsNamed(QStringLiteral("showMessageSheet")).size(), 1u);
    EXPECT_EQ(controller->tab(), HomeTabs::About);
}

// The server shows as down only once start-up is through, and only while no server runs.
TEST_F(HomePageControllerTest, ServerDownOnlyAfterStartUpAndWhileNoServerRuns)
{
    // The macro skips by returning from the test body, so it stands before the port is set or a
    // server is started.
    REQUIRE_TEST_NAMESPACE();
    runTask(container->settings().setPort(freePort()));
    ASSERT_FALSE(container->server().state().has_value());
    EXPECT_FALSE(controller->serverDown());

    QSignalSpy changes(controller.get(), &HomePageController::serverStateChanged);
    // No server ran before this call either, so start-up being through is what alone turns
    // serverDown to true.
    controller->setInitialised();
    EXPECT_TRUE(controller->serverDown());
    EXPECT_EQ(changes.count(), 1);

    runTask(container->server().startFromSettings());
    EXPECT_FALSE(controller->serverDown());
    // A lower bound: the test leaves open how often a start announces the state, as long as it
    // does so at least once more.
    EXPECT_GE(changes.count(), 2);
    runTask(container->server().stop());
    EXPECT_TRUE(controller->serverDown());
}

// Closing the sheet without its button, or with a false answer, restarts nothing.
TEST_F(HomePageControllerTest, ADismissedRestartSheetRestartsNothing)
{
    controller->setInitialised();
    // One answer for each of the two runs below: the first closes the sheet without a choice, the
    // second declines.
    ui.messageSheetAnswers = {std::nullopt, false};
    runTask(controller->runServerErrorSheet());
    runTask(controller->runServerErrorSheet());

    const auto sheets = ui.callsNamed(QStringLiteral("showMessageSheet"));
    ASSERT_EQ(sheets.size(), 2u);
    // The recorded arguments are the title, the explanation and the button's label, in that order.
    EXPECT_EQ(sheets[0].args.value(0), catalog().serverError()->title());
    EXPECT_EQ(sheets[0].args.value(1), catalog().serverError()->explanation());
    EXPECT_EQ(sheets[0].args.value(2), catalog().serverError()->restart());
    EXPECT_FALSE(container->server().state().has_value());
    EXPECT_TRUE(texts("showInfoSnackBar").isEmpty());
    EXPECT_TRUE(texts("showErrorSnackBar").isEmpty());
    EXPECT_TRUE(controller->serverDown());
}

// No server runs beforehand, so an accepted restart has to work as a first start on the free port.
TEST_F(HomePageControllerTest, RestartSucceedsWithItsSnackBar)
{
    REQUIRE_TEST_NAMESPACE();
    runTask(container->settings().setPort(freePort()));
    controller->setInitialised();
    ASSERT_TRUE(controller->serverDown());
    ui.messageSheetAnswers = {true};

    runTask(controller->runServerErrorSheet());

    EXPECT_TRUE(container->server().state().has_value());
    EXPECT_FALSE(controller->serverDown());
    EXPECT_EQ(texts("showInfoSnackBar"), QStringList{catalog().notifications()->serverRestarted()});
    EXPECT_TRUE(texts("showErrorSnackBar").isEmpty());
}

// A port taken by another program: the error's own text, and no success notice.
TEST_F(HomePageControllerTest, RestartFailureShowsTheErrorsOwnText)
{
    REQUIRE_TEST_NAMESPACE();
    // Port 0 lets the system choose a port, and holder keeps it taken until the test ends.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    runTask(container->settings().setPort(holder.serverPort()));
    controller->setInitialised();
    ui.messageSheetAnswers = {true};

    // The restart is first made to fail directly to learn its text, which depends on the error
    // raised. The controller's own attempt on the same port must then show exactly that text.
    std::optional<QString> expected;
    try {
        runTask(container->server().restart());
    } catch (const std::exception& e) {
        expected = errorText(e);
    }
    // Stops here if the restart went through, since expected is dereferenced below.
    ASSERT_TRUE(expected.has_value());

    runTask(controller->runServerErrorSheet());
    EXPECT_FALSE(container->server().state().has_value());
    EXPECT_EQ(texts("showErrorSnackBar"), QStringList{*expected});
    EXPECT_TRUE(texts("showInfoSnackBar").isEmpty());
    EXPECT_TRUE(controller->serverDown());
}

// A page gone before the restart ends reports nothing.
TEST_F(HomePageControllerTest, NoReportOnceThePageIsGone)
{
    REQUIRE_TEST_NAMESPACE();
    ui.messageSheetAnswers = {true};
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    runTask(container->settings().setPort(holder.serverPort()));
    // Disposed before the sheet runs, with a yes already waiting. Both kinds of snack bar are
    // checked afterwards, so the test does not depend on how a restart would end.
    controller->dispose();
    runTask(controller->runServerErrorSheet());
    EXPECT_TRUE(texts("showInfoSnackBar").isEmpty());
    EXPECT_TRUE(texts("showErrorSnackBar").isEmpty());
    // A drop of several files would otherwise show an error, so this checks that disposal silences
    // that path as well.
    controller->filesDropped(2);
    EXPECT_TRUE(texts("showErrorSnackBar").isEmpty());
}

// The signal counts real changes only: the first enter and the drop make 2, and the repeated enter
// adds nothing.
TEST_F(HomePageControllerTest, ADropOfSeveralFilesShowsOneSnackBar)
{
    QSignalSpy dragging(controller.get(), &HomePageController::draggingChanged);
    controller->dragEntered();
    controller->dragEntered();
    EXPECT_TRUE(controller->dragging());
    controller->filesDropped(3);
    EXPECT_FALSE(controller->dragging());
    EXPECT_EQ(dragging.count(), 2);
    EXPECT_EQ(texts("showErrorSnackBar"), QStringList{catalog().errors()->filesNotSupported()});

    // Leaving ends the drag without a message; the one entry still listed comes from the drop
    // above.
    controller->dragEntered();
    controller->dragLeft();
    EXPECT_FALSE(controller->dragging());
    EXPECT_EQ(texts("showErrorSnackBar").size(), 1);
}

} // namespace
} // namespace loomtide::test
