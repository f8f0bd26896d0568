/*
 * Checks the welcome page's controller without a window, with the tests playing the view. The
 * controller only asks for a slide through animateTo and sets animating; the slide shown changes
 * when the view reports it with setPage, and pageAnimationFinished lets the next request in.
 * Completing and choosing a language go from the controller through WelcomeFlow to FlowRecorder,
 * which counts the calls, can hold the store open and can throw. A slide view must be marked as
 * attached before a slide can be asked for.
 */
#include "ui/pages/welcome/welcome_flow.h"
#include "ui/pages/welcome/welcome_page_controller.h"

#include "core/util/error.h"
#include "i18n/locale_settings.h"
#include "log_capture.h"
#include "run_task.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace loomtide::test {
namespace {

// The flow's services, recorded; storing the flag waits until the test lets it finish.
struct FlowRecorder {
    int completions = 0;
    // Set it before finish(); left empty, storing succeeds at once.
    std::optional<OneShot<bool>> pendingStore; // answered true = stored, false = failed
    std::vector<AppLocale> locales;
    int trayBuilds = 0;
    bool trayFails = false;
    bool localeFails = false;

    // The lambdas keep this pointer, so the recorder must stay in place and outlive the flow.
    WelcomeFlow::Services services()
    {
        WelcomeFlow::Services s;
        s.isWelcomeCompleted = [] { return false; };
        s.setWelcomeCompleted = [this]() -> QCoro::Task<> {
            // Counted before the wait and the throw, so it tells how many attempts began, not how
            // many were stored.
            ++completions;
            if (pendingStore) {
                // A copy shares its answer with the original, and the coroutine keeps it even if
                // the test puts a new gate in pendingStore.
                const OneShot<bool> gate = *pendingStore;
                const bool stored = co_await gate.wait();
                if (!stored) throw Error(QStringLiteral("Failed to write the preferences"));
            }
        };
        s.setLocale = [this](AppLocale locale) -> QCoro::Task<> {
            if (localeFails) throw Error(QStringLiteral("Failed to write the preferences"));
            locales.push_back(locale);
            co_return;
        };
        s.storedLocale = [this]() -> std::optional<AppLocale> {
            if (locales.empty()) return std::nullopt;
            return locales.back();
        };
        s.initTray = [this] {
            // Counted before the throw, so a failed build counts as well.
            ++trayBuilds;
            if (trayFails) throw Error(QStringLiteral("no tray"));
        };
        return s;
    }
};

class WelcomePageControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        flow = std::make_unique<WelcomeFlow>(recorder.services(), LocaleSettings::instance());
        controller = std::make_unique<WelcomePageController>();
        controller->setFlow(flow.get());
        // Says what an attached slide view would say; without it goToPage refuses and next() would
        // ask for nothing.
        controller->setProperty("pagerAttached", true);
        controller->updateViewportFraction(0.88);
        drainEvents();
    }
    void TearDown() override
    {
        // The controller was given a plain pointer to the flow, so it goes first; the drain then
        // lets leftover tasks end while flow and recorder still live.
        controller.reset();
        drainEvents();
        runTask(LocaleSettings::instance().setLocale(AppLocale::en));
    }

    // What the view does when it has animated: reports the slide, then the end.
    void finishAnimation(int target)
    {
        controller->setPage(target);
        controller->pageAnimationFinished();
    }

    // Members are destroyed in reverse order, so the recorder goes last, after the flow whose
    // services point to it.
    FlowRecorder recorder;
    std::unique_ptr<WelcomeFlow> flow;
    std::unique_ptr<WelcomePageController> controller;
};

TEST_F(WelcomePageControllerTest, GoToPageIgnoresOutOfRangeCurrentAndAnimating)
{
    struct Case {
        const char* name;
        int page;
        bool animating;
        bool attached;
        int target;
        bool starts;
    } cases[] = {
        {"next", 0, false, true, 1, true},
        {"last", 1, false, true, 2, true},
        {"back", 2, false, true, 1, true},
        {"below the first", 0, false, true, -1, false},
        {"past the last", 2, false, true, 3, false},
        {"the slide shown", 1, false, true, 1, false},
        {"while animating", 0, true, true, 1, false},
        {"no slide view", 0, false, false, 1, false},
    };
    for (const Case& c : cases) {
        WelcomePageController page;
        page.setProperty("pagerAttached", c.attached);
        page.setPage(c.page);
        if (c.animating) {
            // A refused call would not set animating, so the view is attached for a moment and a
            // slide other than the shown one is asked for: from 0 that is 2.
            page.setProperty("pagerAttached", true);
            ASSERT_TRUE(page.goToPage(3, c.page == 0 ? 2 : 0));
            page.setProperty("pagerAttached", c.attached);
        }
        QSignalSpy asked(&page, &WelcomePageController::animateTo);
        EXPECT_EQ(page.goToPage(3, c.target, true), c.starts) << c.name;
        ASSERT_EQ(asked.size(), c.starts ? 1 : 0) << c.name;
        if (c.starts) {
            EXPECT_EQ(asked[0][0].toInt(), c.target) << c.name;
            EXPECT_TRUE(asked[0][1].toBool()) << c.name;
            EXPECT_TRUE(page.animating()) << c.name;
        }
        EXPECT_EQ(page.page(), c.page) << c.name << ": the page follows the slide view, not the press";
    }
}

// Two presses of "Next" before the slide view has moved: one animation, one slide.
TEST_F(WelcomePageControllerTest, NextTwiceQuicklyMovesOneSlide)
{
    QSignalSpy asked(controller.get(), &WelcomePageController::animateTo);
    controller->next();
    // The first press sets animating before any slide has moved, so this one is dropped: one
    // signal, for slide 1.
    controller->next();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0][0].toInt(), 1);
    finishAnimation(1);
    EXPECT_FALSE(controller->animating());
    controller->next();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1][0].toInt(), 2);
    finishAnimation(2);
    EXPECT_TRUE(controller->isLast());
    EXPECT_EQ(recorder.completions, 0);
    // On the last slide the button completes the flow.
    controller->next();
    drainEvents();
    EXPECT_EQ(recorder.completions, 1);
    EXPECT_EQ(asked.size(), 2);
}

// Qt's signs: a wheel turned toward the user (negative y) goes to the next slide.
TEST_F(WelcomePageControllerTest, WheelPagesWithQtSigns)
{
    struct Case {
        const char* name;
        int page;
        bool hovering;
        // Whether the page itself has room to scroll; beside the slides the wheel is then left to
        // it.
        bool canScroll;
        bool animating;
        // The larger movement decides: -30 in x against 10 in y gives a negative turn and so the
        // next slide. At -20 and 20 the vertical wins, is positive and goes from slide 1 to 0.
        double dx;
        double dy;
        // What wheel() returns. During an animation a turn past the last slide is claimed with no
        // slide asked for; the same turn at rest is not claimed.
        bool claimed;
        int target; // -1: no animation asked
    } cases[] = {
        {"down over the slides", 0, true, true, false, 0, -120, true, 1},
        {"up over the slides", 1, true, true, false, 0, 120, true, 0},
        {"down past the last", 2, true, true, false, 0, -120, false, -1},
        {"up before the first", 0, true, true, false, 0, 120, false, -1},
        {"trackpad mostly left-to-right", 0, true, true, false, -30, 10, true, 1},
        {"trackpad mostly right-to-left", 1, true, true, false, 30, -10, true, 0},
        {"equal sizes take the vertical", 1, true, true, false, -20, 20, true, 0},
        {"no movement", 1, true, true, false, 0, 0, false, -1},
        {"beside the slides on a scrolling page", 0, false, true, false, 0, -120, false, -1},
        {"beside the slides on a page that fits", 0, false, false, false, 0, -120, true, 1},
        {"swallowed while animating", 1, true, true, true, 0, -120, true, -1},
        {"past the end while animating", 2, true, true, true, 0, -120, true, -1},
    };
    for (const Case& c : cases) {
        WelcomePageController page;
        page.setProperty("pagerAttached", true);
        page.setProperty("hoveringPager", c.hovering);
        page.setPage(c.page);
        if (c.animating) {
            ASSERT_TRUE(page.goToPage(3, c.page == 0 ? 1 : 0));
        }
        QSignalSpy asked(&page, &WelcomePageController::animateTo);
        EXPECT_EQ(page.wheel(c.dx, c.dy, c.canScroll), c.claimed) << c.name;
        ASSERT_EQ(asked.size(), c.target >= 0 ? 1 : 0) << c.name;
        if (c.target >= 0) {
            EXPECT_EQ(asked[0][0].toInt(), c.target) << c.name;
            EXPECT_FALSE(asked[0][1].toBool()) << c.name << ": the wheel does not scroll the page";
        }
    }
}

TEST_F(WelcomePageControllerTest, ViewportFractionFollowsTheWindowAndIgnoresTinyChanges)
{
    EXPECT_DOUBLE_EQ(welcomeViewportFraction(1000), 0.44);
    EXPECT_DOUBLE_EQ(welcomeViewportFraction(400), 0.88);
    EXPECT_DOUBLE_EQ(welcomeViewportFraction(0), 0.88);
    // The two rules meet here: 440 / 500 is also 0.88. Wider windows get 440 divided by their
    // width, narrower ones stay at 0.88, and so does a width of 0.
    EXPECT_DOUBLE_EQ(welcomeViewportFraction(500), 0.88);
    EXPECT_NEAR(welcomeViewportFraction(700), 440.0 / 700, 1e-12);

    WelcomePageController page;
    QSignalSpy remade(&page, &WelcomePageController::viewportFractionChanged);
    EXPECT_TRUE(page.updateViewportFraction(0.44));
    page.setPage(2);
    const int generation = page.pagerGeneration();
    // A change of 0.00009 leaves fraction and generation as they are, while the 0.0002 further
    // down counts, so the limit lies between the two.
    EXPECT_FALSE(page.updateViewportFraction(0.44 + 0.00009));
    EXPECT_FALSE(page.updateViewportFraction(0.44 - 0.00009));
    EXPECT_EQ(page.pagerGeneration(), generation);
    EXPECT_DOUBLE_EQ(page.viewportFraction(), 0.44);
    EXPECT_TRUE(page.updateViewportFraction(0.4402));
    EXPECT_EQ(page.pagerGeneration(), generation + 1);
    EXPECT_DOUBLE_EQ(page.viewportFraction(), 0.4402);
    EXPECT_EQ(page.page(), 2) << "a new fraction keeps the slide shown";
    EXPECT_EQ(remade.size(), 2);
}

// finish runs the completion once at a time; the close button is disabled meanwhile.
TEST_F(WelcomePageControllerTest, FinishRunsOnceAtATime)
{
    // An unanswered gate holds the completion open, so the calls below meet a busy controller.
    recorder.pendingStore = OneShot<bool>();
    QSignalSpy completed(controller.get(), &WelcomePageController::completed);
    controller->finish();
    EXPECT_TRUE(controller->busy());
    controller->finish();
    controller->next(); // not the last slide: asks for the next slide, completes nothing
    drainEvents();
    EXPECT_EQ(recorder.completions, 1);
    EXPECT_TRUE(controller->busy());
    recorder.pendingStore->answer(true);
    ASSERT_TRUE(waitUntil([&] { return !controller->busy(); }));
    EXPECT_EQ(completed.size(), 1);
}

TEST_F(WelcomePageControllerTest, AFailingStoreClearsBusyAndLogs)
{
    recorder.pendingStore = OneShot<bool>();
    LogCapture capture(LogLevel::Warning);
    QSignalSpy completed(controller.get(), &WelcomePageController::completed);
    controller->finish();
    recorder.pendingStore->answer(false);
    ASSERT_TRUE(waitUntil([&] { return !controller->busy(); }));
    EXPECT_EQ(completed.size(), 0) << "the page stays";
    // The failure ends in the log: the error thrown by the recorder does not come out of finish(),
    // and completed is not sent.
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].loggerName, "WelcomePage");
    EXPECT_TRUE(capture.printed().contains(QStringLiteral("Failed to write the preferences")));

    // The user tries again.
    recorder.pendingStore = OneShot<bool>();
    // The answered gate was replaced, so this attempt waits for its own answer. The failure had to
    // clear busy, or the call would be dropped.
    controller->finish();
    recorder.pendingStore->answer(true);
    ASSERT_TRUE(waitUntil([&] { return completed.size() == 1; }));
    EXPECT_EQ(recorder.completions, 2);
}

// A page gone while the store is written: nothing touches it afterwards.
TEST_F(WelcomePageControllerTest, APageGoneWhileCompletingIsLeftAlone)
{
    recorder.pendingStore = OneShot<bool>();
    controller->finish();
    // The store has not answered yet, so the completion goes on after the page is gone, with flow
    // and recorder still alive. A touch of the dead controller would show as a crash, not in the
    // count below.
    controller.reset();
    recorder.pendingStore->answer(true);
    drainEvents();
    EXPECT_EQ(recorder.completions, 1);
}

TEST_F(WelcomePageControllerTest, FromTheSettingsCompletingOnlyCloses)
{
    // finish() then sends completed without calling setWelcomeCompleted, which the zero count
    // shows.
    controller->setFromSettings(true);
    QSignalSpy completed(controller.get(), &WelcomePageController::completed);
    controller->finish();
    ASSERT_TRUE(waitUntil([&] { return completed.size() == 1; }));
    EXPECT_EQ(recorder.completions, 0) << "the stored flag is not touched";
    EXPECT_FALSE(controller->busy());
}

TEST_F(WelcomePageControllerTest, ChoosingALanguageStoresItAndRebuildsTheTray)
{
    QSignalSpy localeChanged(flow.get(), &WelcomeFlow::localeChanged);
    runTask(controller->changeLanguageAsync(QStringLiteral("zh-Hant")));
    ASSERT_EQ(recorder.locales, std::vector<AppLocale>{AppLocale::zhHant});
    EXPECT_EQ(recorder.trayBuilds, 1);
    EXPECT_EQ(flow->storedLocaleTag(), QStringLiteral("zh-Hant"));
    EXPECT_GE(localeChanged.size(), 1);

    // A tray that cannot be rebuilt changes nothing about the language.
    recorder.trayFails = true;
    // runTask passes on what a task throws, as the EXPECT_THROW below relies on, so returning here
    // means the tray's error was caught on the way.
    runTask(controller->changeLanguageAsync(QStringLiteral("de")));
    EXPECT_EQ(recorder.locales.back(), AppLocale::de);
    EXPECT_EQ(recorder.trayBuilds, 2);

    // Tags compare exactly; what matches no language changes nothing.
    for (const char* tag : {"zh-hant", "zh", "", "xx"})
        runTask(controller->changeLanguageAsync(QString::fromLatin1(tag)));
    // Still zhHant and de: the four tags above matched nothing, "zh-hant" because of its small h.
    EXPECT_EQ(recorder.locales.size(), 2u);

    // A failing store reaches the caller and leaves the tray alone.
    recorder.localeFails = true;
    EXPECT_THROW(runTask(controller->changeLanguageAsync(QStringLiteral("fr"))), Error);
    // Storing comes before the tray, so its error leaves the count at 2.
    EXPECT_EQ(recorder.trayBuilds, 2);
}

TEST(WelcomeLanguages, BadgesAndNames)
{
    for (AppLocale locale : kAllAppLocales) {
        const QString badge = localeBadge(locale);
        EXPECT_EQ(badge.size(), 2) << localeTag(locale).toStdString() << ": every badge is drawn at 12.8";
        EXPECT_EQ(badge, badge.toUpper());
    }
    EXPECT_EQ(localeBadge(AppLocale::en), "EN");
    EXPECT_EQ(localeBadge(AppLocale::zhHans), "ZH");
    EXPECT_EQ(localeBadge(AppLocale::zhHant), "ZH");
    EXPECT_EQ(localeBadge(AppLocale::uk), "UK");

    // A catalogue not loaded shows the tag; a loaded one its own name.
    LocaleSettings fresh;
    // A settings object of its own is used since earlier tests may have loaded catalogues into the
    // shared one. English has its name without a load.
    EXPECT_EQ(nativeLanguageName(AppLocale::zhHant, fresh), "zh-Hant");
    EXPECT_EQ(nativeLanguageName(AppLocale::en, fresh), "English");
    runTask(fresh.ensureLoaded(AppLocale::de));
    EXPECT_EQ(nativeLanguageName(AppLocale::de, fresh), "Deutsch");
}

} // namespace
} // namespace loomtide::test
