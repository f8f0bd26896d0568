/*
 * Drives the welcome page inside the real window, starting from a store whose welcome flag is
 * unset. Tests find the page through the gate, act on it with clicks, wheel events or resizes, and
 * read the outcome from its items, the controller, the store, the preferences file or the
 * navigator. Changes arrive through the event loop, so a test waits for a condition before it
 * checks. When the gate's item turns null, completing has closed the page.
 */
#include "../window_fixture.h"

#include "core/store/app_settings_notifier.h"
#include "log_capture.h"
#include "ui/pages/welcome/welcome_page_controller.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWheelEvent>

namespace loomtide::test {
namespace {

// A user's first start: the welcome page covers the home page.
class WelcomeGateTest : public WindowTest {
protected:
    // WindowTest::SetUp asks this before it makes the window; false leaves the flag unset, so the
    // gate opens with the welcome page.
    bool startsWelcomeCompleted() const override { return false; }

    void SetUp() override
    {
        WindowTest::SetUp();
        // A failed ASSERT in the base only returns from the base, so without this check the lines
        // below would use a window that is not ready.
        if (HasFatalFailure()) return;
        window()->resize(1000, 760);
        ASSERT_TRUE(waitUntil([&] { return welcomePage() && welcomePage()->width() == 1000; }));
    }

    QQuickItem* gate() const { return find(QStringLiteral("welcomeLayer")); }
    QQuickItem* welcomePage() const
    {
        // Null once the welcome page has closed, so look it up again instead of keeping a pointer
        // across a close.
        auto* layer = gate();
        return layer ? layer->property("item").value<QQuickItem*>() : nullptr;
    }
    static WelcomePageController* controllerOf(QQuickItem* page)
    {
        return page ? page->property("controller").value<WelcomePageController*>() : nullptr;
    }
    static QQuickItem* child(QQuickItem* page, const char* name)
    {
        return page ? page->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    }
    QJsonObject storedPreferences() const
    {
        // Reads the file itself and not the store's memory, so it proves the write. A file that
        // cannot be opened gives an empty object, in which a flag reads as false.
        QFile file(QDir(data.path()).filePath(QStringLiteral("preferences.json")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    void wheel(QPoint at, QPoint angleDelta)
    {
        // The pointer goes there first so the page knows what it hovers over; the controller
        // treats a wheel beside the slides differently.
        QTest::mouseMove(window(), at);
        QWheelEvent event(at, window()->mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window(), &event);
    }
};

TEST_F(WelcomeGateTest, CloseFromTheFirstSlideStoresTheFlagAndUncoversTheHomePage)
{
    QQuickItem* page = welcomePage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(find(QStringLiteral("dropArea"))) << "the home page is built beneath";
    EXPECT_EQ(controllerOf(page)->page(), 0);
    ASSERT_FALSE(store->isWelcomeCompleted());

    click(child(page, "welcomeCloseButton"));
    ASSERT_TRUE(waitUntil([&] { return welcomePage() == nullptr; }));
    EXPECT_TRUE(store->isWelcomeCompleted());
    EXPECT_EQ(storedPreferences().value(QStringLiteral("welcome_completed")).toBool(), true);
    EXPECT_EQ(navigator().routeNames(), QStringList{QStringLiteral("WelcomeGate")});
}

TEST_F(WelcomeGateTest, SlideWidthFollowsTheViewportFraction)
{
    auto* slide = child(welcomePage(), "welcomeSlide0");
    ASSERT_TRUE(slide);
    // 1000 is wider than 500, so the slide is 440 wide, a fraction of 0.44. At 400 the fraction is
    // 0.88, which gives 352.
    EXPECT_DOUBLE_EQ(slide->width(), 440.0);
    window()->resize(400, 760);
    ASSERT_TRUE(waitUntil([&] { return welcomePage()->width() == 400; }));
    EXPECT_NEAR(slide->width(), 352.0, 1e-9);
}

// The shown slide stays in the middle through a resize, also right to left (where the first slide
// stands on the right and the Flickable shifts its content by itself on a resize).
TEST_F(WelcomeGateTest, TheSlideShownStaysInTheMiddleThroughResizes)
{
    for (const AppLocale locale : {AppLocale::en, AppLocale::ar}) {
        runTask(LocaleSettings::instance().setLocale(locale));
        // 820 and 1100 keep the slide at 440 wide, while 420 shrinks it to 0.88 * 420 = 369.6, so
        // both the slide and its margins change between rounds.
        for (const int width : {820, 1100, 420}) {
            window()->resize(width, 760);
            auto* slide = child(welcomePage(), "welcomeSlide0");
            ASSERT_TRUE(slide);
            const auto middle = [&] { return slide->mapToScene(QPointF(slide->width() / 2, 0)).x(); };
            EXPECT_TRUE(waitUntil([&] { return std::abs(middle() - width / 2.0) < 0.5; }))
                << appLocaleName(locale).toStdString() << " " << width << ": " << middle();
        }
    }
}

// Two quick presses: one animation, one slide; the label turns on the last slide.
TEST_F(WelcomeGateTest, NextTwiceQuicklyMovesOneSlideThenGetStartedCompletes)
{
    QQuickItem* page = welcomePage();
    WelcomePageController* logic = controllerOf(page);
    QQuickItem* button = child(page, "welcomeButton");
    ASSERT_TRUE(logic && button);
    click(button);
    // The first click has already set animating, so this one is dropped and the page ends at 1,
    // not 2.
    click(button);
    ASSERT_TRUE(waitUntil([&] { return !logic->animating(); }));
    EXPECT_EQ(logic->page(), 1);

    click(button);
    ASSERT_TRUE(waitUntil([&] { return !logic->animating(); }));
    EXPECT_EQ(logic->page(), 2);
    ASSERT_TRUE(waitUntil([&] { return child(page, "welcome_get_started")->opacity() == 1.0; }));
    EXPECT_EQ(child(page, "welcome_next_page")->opacity(), 0.0);

    click(button);
    ASSERT_TRUE(waitUntil([&] { return welcomePage() == nullptr; }));
    EXPECT_TRUE(store->isWelcomeCompleted());
}

// The wheel over the slides: toward the user is the next slide, away the previous one.
TEST_F(WelcomeGateTest, WheelOverTheSlidesPages)
{
    QQuickItem* page = welcomePage();
    WelcomePageController* logic = controllerOf(page);
    const QPoint overSlides = centreOf(child(page, "welcomePager"));
    wheel(overSlides, QPoint(0, -120));
    // Waits for the end of the animation too: a wheel during it is claimed but asks for no slide,
    // so the next turn would be lost.
    ASSERT_TRUE(waitUntil([&] { return logic->page() == 1 && !logic->animating(); }));
    EXPECT_TRUE(logic->property("hoveringPager").toBool());
    wheel(overSlides, QPoint(0, 120));
    ASSERT_TRUE(waitUntil([&] { return logic->page() == 0 && !logic->animating(); }));
}

TEST_F(WelcomeGateTest, AFailingStoreClearsBusyAndKeepsThePage)
{
    // The data folder becomes a file: the preferences cannot be written.
    ASSERT_TRUE(QDir(data.path()).removeRecursively());
    // A plain file at the folder's path makes writing beneath it fail, whatever the user's rights.
    // The folder has to be gone first, as a file cannot be opened in its place.
    QFile blocker(data.path());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    LogCapture capture(LogLevel::Warning);
    QQuickItem* page = welcomePage();
    WelcomePageController* logic = controllerOf(page);
    QSignalSpy busy(logic, &WelcomePageController::busyChanged);
    click(child(page, "welcomeCloseButton"));
    // Two signals are busy going on and off again. Waiting for busy() to be false could succeed
    // before the completion had begun.
    ASSERT_TRUE(waitUntil([&] { return busy.size() == 2; }));
    EXPECT_FALSE(logic->busy());
    drainEvents();
    EXPECT_EQ(welcomePage(), page) << "the page stays for another try";
    EXPECT_FALSE(store->isWelcomeCompleted());
    EXPECT_TRUE(capture.messages().join(QLatin1Char('\n')).contains(QStringLiteral("welcome")))
        << capture.printed().toStdString();
    QFile::remove(data.path());
}

TEST_F(WelcomeGateTest, ChoosingTraditionalChineseStoresItAndRebuildsTheTray)
{
    QQuickItem* selector = child(welcomePage(), "languageSelector");
    ASSERT_TRUE(selector);
    // With nothing stored the selector shows the language in use.
    EXPECT_EQ(selector->property("shown").toMap().value(QStringLiteral("tag")).toString(), QStringLiteral("en"));
    const QVariantList languages = selector->property("languages").toList();
    ASSERT_EQ(languages.size(), 22);
    const int zhHant = 21;
    ASSERT_EQ(languages[zhHant].toMap().value(QStringLiteral("tag")).toString(), QStringLiteral("zh-Hant"));
    ASSERT_TRUE(QMetaObject::invokeMethod(selector, "activated", Q_ARG(int, zhHant)));
    // The tray is built after the language is stored, so the file can be read once this count is
    // 1.
    ASSERT_TRUE(waitUntil([&] { return trayBuilds == 1; }));
    EXPECT_EQ(storedPreferences().value(QStringLiteral("locale")).toString(), QStringLiteral("zh-Hant"));
    EXPECT_EQ(container->settings().state().locale, AppLocale::zhHant);
    const QVariantMap shown = selector->property("shown").toMap();
    EXPECT_EQ(shown.value(QStringLiteral("badge")).toString(), QStringLiteral("ZH"));
    ASSERT_TRUE(waitUntil([&] {
        return selector->property("shown").toMap().value(QStringLiteral("name")) == QStringLiteral(u"繁體中文");
    }));
    // The page follows the language at once.
    EXPECT_EQ(child(welcomePage(), "welcomeTitle")->property("text").toString(), catalog().welcome()->heading());
    // Without this, the check above would also pass if the catalogue had stayed in English.
    EXPECT_NE(catalog().welcome()->heading(), QStringLiteral("Share your clipboard across devices"));
}

// Opened again from the settings, completing closes the page and leaves the stored flag alone.
TEST_F(WelcomeGateTest, FromTheSettingsCompletingOnlyClosesThePage)
{
    PendingResult closed = collect(
        navigator().pushPage(Destination::welcomePage, {{QStringLiteral("fromSettings"), true}}, PageTransition::fade));
    ASSERT_TRUE(settled());
    QQuickItem* pushed = topPage();
    ASSERT_TRUE(pushed);
    ASSERT_EQ(pushed->objectName(), QStringLiteral("welcomePage"));
    // Searched from the pushed page: the gate still holds a welcome page with a button of the same
    // name.
    click(child(pushed, "welcomeCloseButton"));
    ASSERT_TRUE(waitUntil([&] { return closed->has_value(); }));
    EXPECT_EQ(navigator().routeNames(), QStringList{QStringLiteral("WelcomeGate")});
    // The flag was false from the start, so false here shows that completing wrote nothing.
    EXPECT_FALSE(store->isWelcomeCompleted());
    EXPECT_TRUE(welcomePage()) << "the gate's own welcome page is still there";
}

} // namespace
} // namespace loomtide::test
