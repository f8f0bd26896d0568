/*
 * Drives startUp with steps that record their order instead of touching the desktop, then checks
 * what comes after it: language changes, the server start, the work of postStartInit and the
 * reaction to power events. The steps share one RecordedSteps object, whose list shows how far
 * start-up got. The PostStartInitTest fixture leaves startUp out and passes a container with a
 * fake clock and recorded UI calls straight to postStartInit. Tests in which a server comes up
 * stop it before its container is destroyed.
 */
#include "app/start_up.h"
#include "app/state_container.h"
#include "app/window_wiring.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/store/app_settings_notifier.h"
#include "core/store/preferences_store.h"
#include "core/util/error.h"
#include "desktop/platform/auto_start_helper.h"
#include "harness/recording_ui_services.h"
#include "i18n/locale_settings.h"
#include "i18n/locale_settings_applier.h"
#include "network/server/server_notifier.h"
#include "ui/app/main_window.h"
#include "ui/navigation/window_ui_services.h"
#include "ui/pages/home/home_page_model.h"

#include "../network/http/http_test_fixture.h"
#include "fake_time_source.h"
#include "free_port.h"
#include "log_capture.h"
#include "run_task.h"

#include <QFile>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

// Starting the server and the start-up scan reaches every interface: only inside a test namespace.
#define REQUIRE_TEST_NAMESPACE()                                                                                       \
    do {                                                                                                               \
        if (!qEnvironmentVariableIsSet("LOOMTIDE_IN_TEST_NAMESPACE"))                                                  \
            GTEST_SKIP() << "needs a network namespace (scripts/test)";                                                \
    } while (false)

// The folder is taken by value so that the coroutine owns its copy across suspensions. The applier
// is only referenced and has to outlive the returned store.
QCoro::Task<std::unique_ptr<PreferencesStore>> openStoreIn(QString folder, LocaleApplier& locale)
{
    PreferencesStore::OpenOptions options;
    options.folder = folder;
    // A fixed test identity and computer name make a new store predictable; "Desk" later shows up
    // as the device name.
    options.createContext = [] { return identityA(); };
    options.computerName = [] { return QStringLiteral("Desk"); };
    std::unique_ptr<PreferencesStore> store = co_await PreferencesStore::open(locale, options);
    co_return store;
}

// Keeps the requested values in call order and reports success each time, so a test can tell "not
// asked" from "asked to switch off".
class RecordingAutoStart final : public AutoStartHelper {
public:
    QCoro::Task<bool> setEnabled(bool enabled) override
    {
        requests.push_back(enabled);
        co_return true;
    }
    std::vector<bool> requests;
};

// Steps that record their order and touch nothing outside the process.
struct RecordedSteps {
    // Holds the preferences file. The tests declare this object before the runtime, so the runtime
    // and its store are destroyed before the folder is removed.
    QTemporaryDir data;
    QStringList order;
    bool runningInstanceAnswers = false;
    std::optional<QString> trayFailure;
    // Zero keeps the store's default port, which the recorded hand-over step shows as 41282.
    int port = 0;
    // Null until createWindow has run; after that it is the main window of the runtime and must
    // not be used once the runtime is gone.
    QQuickWindow* window = nullptr;
    std::shared_ptr<AutoStartHelper> autoStart;
    LocaleApplier* localeApplier = nullptr;

    // The steps capture this object by pointer, so it must stay in place and outlive them.
    StartUpSteps steps()
    {
        StartUpSteps s;
        s.openPreferences = [this](LocaleApplier& locale) -> QCoro::Task<std::unique_ptr<PreferencesStore>> {
            order << QStringLiteral("openPreferences");
            // Remembers the address only, to compare it later with the applier the runtime keeps.
            localeApplier = &locale;
            std::unique_ptr<PreferencesStore> store = co_await openStoreIn(data.path(), locale);
            // The home page shows at once, as after the welcome pages.
            co_await store->setWelcomeCompleted();
            // Stored before the step ends, because the hand-over step reads the port from the
            // store and the server is later expected on it.
            if (port) co_await store->setPort(port);
            co_return store;
        };
        s.loadPluralRules = [this]() -> QCoro::Task<> {
            order << QStringLiteral("loadPluralRules");
            co_return;
        };
        s.showRunningInstance = [this](const PreferencesStore& store) -> QCoro::Task<bool> {
            // The hand-over asks the stored port, so the store is open by now.
            order << QStringLiteral("showRunningInstance:%1").arg(store.getPort());
            co_return runningInstanceAnswers;
        };
        s.initTray = [this](AppRuntime&) {
            order << QStringLiteral("initTray");
            // The step is recorded before it throws, so a failing tray still has its place in the
            // order.
            if (trayFailure) throw Error(*trayFailure);
        };
        // The real window over the container, without the desktop's frame and geometry.
        s.createWindow = [this](AppRuntime& app) -> QCoro::Task<> {
            order << QStringLiteral("createWindow");
            app.mainWindow = createMainWindow(*app.container, *app.ui, ThemeBrightness::light);
            window = app.window = app.mainWindow->window();
            // A hidden start still creates the window and only skips show(); the tests for it rely
            // on having a window that is not visible.
            if (!app.options.startHidden) window->show();
            co_return;
        };
        s.loadSystemColors = [this]() -> QCoro::Task<std::optional<SystemColors>> {
            order << QStringLiteral("loadSystemColors");
            co_return SystemColors{QColor(0x12, 0x34, 0x56)};
        };
        s.autoStart = [this]() -> std::shared_ptr<AutoStartHelper> {
            order << QStringLiteral("autoStart");
            // Null unless the test has set a helper.
            return autoStart;
        };
        return s;
    }
};

TEST(StartUp, StepsRunInOrderAndATrayFailureIsLoggedAndIgnored)
{
    RecordedSteps recorded;
    recorded.trayFailure = QStringLiteral("no system tray");
    auto autoStart = std::make_shared<RecordingAutoStart>();
    recorded.autoStart = autoStart;
    LogCapture log;
    // runTask returns once the last step is done, so the order list is complete here.
    std::unique_ptr<AppRuntime> app = runTask(startUp({QStringLiteral("-v")}, recorded.steps()));

    ASSERT_TRUE(app);
    // Three steps follow initTray although it threw. The port in the third entry is read from the
    // store, which shows that the preferences were open before the hand-over was tried.
    EXPECT_EQ(recorded.order, (QStringList{QStringLiteral("openPreferences"), QStringLiteral("loadPluralRules"),
                                           QStringLiteral("showRunningInstance:41282"), QStringLiteral("initTray"),
                                           QStringLiteral("loadSystemColors"), QStringLiteral("createWindow"),
                                           QStringLiteral("autoStart")}));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Initializing tray failed: no system tray")))
        << log.printed().toStdString();
    EXPECT_TRUE(app->options.verbose);
    ASSERT_TRUE(app->container);
    // The container is built over the opened store.
    EXPECT_EQ(&app->container->persistence(), app->store.get());
    // The name passed through computerName when the store was created reaches the settings state.
    EXPECT_EQ(app->container->settings().state().deviceName, QStringLiteral("Desk"));
    // The colours returned by the loadSystemColors step must arrive in the container unchanged.
    EXPECT_EQ(app->container->systemColors(), SystemColors{QColor(0x12, 0x34, 0x56)});
    EXPECT_TRUE(recorded.window->isVisible());

    // The autostart sync applies the stored setting (on by default) through the desktop's helper.
    ASSERT_TRUE(app->syncAutostart);
    // Start-up has fetched the helper but asked nothing of it yet; the request comes only when
    // syncAutostart is run.
    EXPECT_TRUE(autoStart->requests.empty());
    runTask(app->syncAutostart());
    EXPECT_EQ(autoStart->requests, std::vector<bool>{true});
}

TEST(StartUp, RunningInstanceTakingOverEndsStartUpBeforeTheTray)
{
    RecordedSteps recorded;
    recorded.runningInstanceAnswers = true;
    std::unique_ptr<AppRuntime> app = runTask(startUp({}, recorded.steps()));
    // A null runtime is the sign that another instance has taken over. It is a normal result, not
    // an error.
    EXPECT_FALSE(app);
    // The list ends at the hand-over: no tray icon, no colours, no window and no autostart helper
    // for a program that is about to exit.
    EXPECT_EQ(recorded.order, (QStringList{QStringLiteral("openPreferences"), QStringLiteral("loadPluralRules"),
                                           QStringLiteral("showRunningInstance:41282")}));
}

TEST(StartUp, PreferencesThatCannotBeOpenedEndStartUpWithTheirError)
{
    RecordedSteps recorded;
    // Only openPreferences is replaced, by a version that records nothing. The other steps still
    // record, so an empty list at the end proves that none of them ran.
    StartUpSteps steps = recorded.steps();
    steps.openPreferences = [](LocaleApplier&) -> QCoro::Task<std::unique_ptr<PreferencesStore>> {
        // The co_return below is never reached, but without it the lambda would be no coroutine
        // and the error would be thrown outside any task.
        throw Error(QStringLiteral("Cannot read preferences.json: Permission denied"));
        co_return std::unique_ptr<PreferencesStore>();
    };
    try {
        runTask(startUp({}, steps));
        FAIL() << "start-up went on";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot read preferences.json: Permission denied"));
    }
    EXPECT_TRUE(recorded.order.isEmpty());
}

// The store keeps switching the language through start-up's applier long after start-up ended.
TEST(StartUp, ALanguageChosenAfterStartUpSwitchesTheCatalogue)
{
    RecordedSteps recorded;
    std::unique_ptr<AppRuntime> app = runTask(startUp({}, recorded.steps()));
    ASSERT_TRUE(app);
    // The applier the store was opened with lives as long as the app.
    ASSERT_TRUE(app->localeApplier);
    // The same object, not merely an equal one: the store holds on to the applier it was opened
    // with.
    EXPECT_EQ(recorded.localeApplier, app->localeApplier.get());
    LocaleSettings& locale = LocaleSettings::instance();
    // LocaleSettings is shared by the whole process, so the language found here is put back at the
    // end for the tests that follow.
    const AppLocale before = locale.currentLocale();

    runTask(app->container->settings().setLocale(AppLocale::ar));
    // EXPECT instead of ASSERT, so that a failure here does not skip restoring the language below.
    EXPECT_EQ(locale.currentLocale(), AppLocale::ar);
    // The choice must reach both sides: the catalogue in use and the stored preference.
    EXPECT_EQ(app->store->getLocale(), AppLocale::ar);

    runTask(app->container->settings().setLocale(before));
    EXPECT_EQ(locale.currentLocale(), before);
}

// Every autostart is a hidden start: no frame is ever drawn, and the server must start anyway.
TEST(StartUp, HiddenStartStillStartsTheServer)
{
    REQUIRE_TEST_NAMESPACE();
    RecordedSteps recorded;
    // Has to be set before startUp, since the openPreferences step is what writes it to the store.
    recorded.port = freePort();
    std::unique_ptr<AppRuntime> app = runTask(startUp({QStringLiteral("/startup")}, recorded.steps()));
    ASSERT_TRUE(app);
    EXPECT_FALSE(recorded.window->isVisible());

    // Called with a window that was never shown, so nothing behind this call may depend on a drawn
    // frame.
    scheduleFirstFrame(*app);
    // The state has no value until the server runs, which makes it the signal to wait for.
    ASSERT_TRUE(waitUntil([&] { return app->container->server().state().has_value(); }, 10000));
    EXPECT_EQ(app->container->server().state()->port, recorded.port);
    // Starting the server must not bring up the window of a hidden start.
    EXPECT_FALSE(recorded.window->isVisible());
    // Start-up runs to its end (the start-up scan included) before the program is torn down: its
    // coroutines must not wake into a destroyed container.
    ASSERT_TRUE(waitUntil([&] { return app->mainWindow->home().isInitialised(); }, 20000));
    // The start route has given way to the home page although no frame was drawn.
    EXPECT_EQ(app->ui->navigator().routeNames(), QStringList{QStringLiteral("WelcomeGate")});
    // Stopped while the container still exists, as the server belongs to it.
    runTask(app->container->server().stop());
}

// A shown window starts the server after its home page's frame; one hidden before that frame was
// drawn (closed to the tray at once) draws none, and the server starts all the same.
TEST(StartUp, ShownStartStartsTheServerAlsoWhenHiddenBeforeTheHomePageIsDrawn)
{
    REQUIRE_TEST_NAMESPACE();
    // Each pass builds its own steps, folder, port and runtime, so the second one does not inherit
    // a server or a stored setting from the first.
    for (const bool hideAtOnce : {false, true}) {
        SCOPED_TRACE(hideAtOnce ? "hidden at once" : "shown");
        RecordedSteps recorded;
        recorded.port = freePort();
        std::unique_ptr<AppRuntime> app = runTask(startUp({}, recorded.steps()));
        ASSERT_TRUE(app);
        ASSERT_TRUE(recorded.window->isVisible());
        scheduleFirstFrame(*app);
        // No events are processed between the two calls, so the window is hidden before anything
        // that scheduleFirstFrame queued on the event loop can run.
        if (hideAtOnce) recorded.window->hide();

        ASSERT_TRUE(waitUntil([&] { return app->container->server().state().has_value(); }, 10000));
        EXPECT_EQ(app->ui->navigator().routeNames(), QStringList{QStringLiteral("WelcomeGate")});
        // The window stays as the test left it: visible in the first pass, hidden in the second.
        EXPECT_EQ(recorded.window->isVisible(), !hideAtOnce);
        ASSERT_TRUE(waitUntil([&] { return app->mainWindow->home().isInitialised(); }, 20000));
        runTask(app->container->server().stop());
    }
}

// postStartInit with the recording interface, a fake clock and a store opened from a file.
class PostStartInitTest : public ::testing::Test {
protected:
    // Opens a store, from the given file content or as a new one if that is empty, and builds the
    // container over it. Tests call it first, because store and container are null until then.
    void openStore(const QByteArray& preferences = {})
    {
        if (!preferences.isEmpty()) {
            // The file object ends with this block, which closes it and writes out its bytes
            // before the store reads them.
            QFile file(data.filePath(QString::fromLatin1(PreferencesStore::kFileName)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(preferences);
        }
        store = runTask(openStoreIn(data.path(), locale));
        // The overrides carry plain pointers to the fixture's members. System colours are left
        // out, which one of the tests depends on.
        ContainerOverrides overrides;
        overrides.uiServices = &ui;
        overrides.time = &time;
        overrides.persistence = store.get();
        overrides.clipboard = &clipboard;
        container = std::make_unique<StateContainer>(std::move(overrides));
    }
    QStringList snackBars(const QString& kind) const
    {
        // Collects the first argument, the message, of each recorded call of that name; a call
        // without arguments gives an empty string.
        QStringList out;
        for (const auto& call : ui.callsNamed(kind))
            out << call.args.value(0);
        return out;
    }

    // The order of these members matters: they are destroyed from the bottom up, so the container
    // goes first, then the store, and only then the clipboard, clock, UI and applier they refer
    // to, and the folder last.
    QTemporaryDir data;
    LocaleSettingsApplier locale;
    RecordingUiServices ui;
    FakeTimeSource time;
    MemoryClipboardAccess clipboard;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<StateContainer> container;
};

// A server that cannot start is reported, and the rest of start-up still runs: the port notice of a
// migrated start, the scan and, 2 s later, the autostart sync.
TEST_F(PostStartInitTest, FailingServerIsReportedAndTheRestStillRuns)
{
    REQUIRE_TEST_NAMESPACE();
    // Occupies a port on all interfaces for the length of the test, so the server cannot bind to
    // it.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    // Opening a version 2 file with this port makes the store report a migrated port, which is the
    // condition for the notice checked below.
    const QByteArray legacy = QByteArrayLiteral("{\"version\": 2, \"port\": 49282}");
    openStore(legacy);
    ASSERT_TRUE(store->portMigrated());
    // Changed only after opening: the migration flag is already set, and the server will now try
    // the occupied port.
    runTask(container->settings().setPort(holder.serverPort()));

    int syncs = 0;
    // Stays alive through the test, so postStartInit sees a page that still exists and runs to its
    // end.
    Lifetime home;
    runTask(postStartInit(*container, home.ref(), [&syncs]() -> QCoro::Task<> {
        ++syncs;
        co_return;
    }));

    EXPECT_FALSE(container->server().state().has_value());
    const QStringList errors = snackBars(QStringLiteral("showErrorSnackBar"));
    // One failure gives one message; a repeated report would show up here.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors.first().isEmpty());
    EXPECT_EQ(snackBars(QStringLiteral("showInfoSnackBar")), QStringList{catalog().notifications()->portChanged()});
    EXPECT_EQ(ui.callsNamed(QStringLiteral("applySystemBarsStyle")).size(), 1u);

    // The delay is 2000 ms on the fake clock. At 1999 ms the counter must still be 0, and one more
    // millisecond makes it 1, so a delay that is too short or too long is noticed.
    time.advance(Millis(1999));
    // Lets a callback that came due too early actually run, otherwise the check below would pass
    // without meaning anything.
    drainEvents();
    EXPECT_EQ(syncs, 0);
    time.advance(Millis(1));
    ASSERT_TRUE(waitUntil([&] { return syncs == 1; }));
}

TEST_F(PostStartInitTest, SystemColorsWithoutTheOverrideAreNotInitialized)
{
    openStore();
    try {
        // openStore passes no system colours to the container, so reading them has to throw
        // instead of giving a default colour.
        container->systemColors();
        FAIL() << "read without the override";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("not initialized"));
    }
}

// Without a migrated port there is no notice; a page already gone stops before the server.
TEST_F(PostStartInitTest, NoticeOnlyAfterAMigrationAndNothingOnceThePageIsGone)
{
    REQUIRE_TEST_NAMESPACE();
    openStore();
    ASSERT_FALSE(store->portMigrated());
    runTask(container->settings().setPort(freePort()));

    // The reference is taken while the lifetime is running, which then ends: the situation of a
    // page closed before its start-up work began.
    Lifetime gone;
    ScreenRef ref = gone.ref();
    gone.end();
    bool synced = false;
    runTask(postStartInit(*container, ref, [&synced]() -> QCoro::Task<> {
        synced = true;
        co_return;
    }));
    EXPECT_FALSE(container->server().state().has_value());
    EXPECT_TRUE(ui.callsNamed(QStringLiteral("showInfoSnackBar")).empty());
    // Well beyond the 2000 ms after which the sync would run, so it was dropped and not just late.
    time.advance(Millis(5000));
    drainEvents();
    EXPECT_FALSE(synced);

    // The start-up scan waits for answers to its announcements on the fake clock.
    Lifetime home;
    bool done = false;
    // Started detached because runTask would wait for a scan that needs this test to move the
    // clock. The lambda takes parameters instead of captures: the closure is a temporary that is
    // gone after this statement, while parameters live in the coroutine's frame.
    startDetached(
        [](StateContainer& c, ScreenRef ref, bool& finished) -> QCoro::Task<> {
            // Without a sync function; that argument may be left out.
            co_await postStartInit(c, ref);
            finished = true;
        }(*container, home.ref(), done),
        QStringLiteral("post start"));
    ASSERT_TRUE(waitUntil(
        [&] {
            // Each poll moves the clock by 100 ms, so the waits inside the scan come to an end
            // step by step.
            time.advance(Millis(100));
            return done;
        },
        10000));
    ASSERT_TRUE(container->server().state().has_value());
    EXPECT_TRUE(ui.callsNamed(QStringLiteral("showInfoSnackBar")).empty());
    EXPECT_TRUE(ui.callsNamed(QStringLiteral("showErrorSnackBar")).empty());
    runTask(container->server().stop());
}

} // namespace
} // namespace loomtide::test

namespace loomtide::test {
namespace {

// Feeds event names to onPowerEvent and compares the steps it ran. Order counts: "woke_up" must
// refresh the network before it restarts discovery, and the quick scan comes last.
TEST(PowerEvents, EachEventRunsItsStepsInOrder)
{
    QStringList steps;
    auto step = [&steps](const char* name) {
        // The coroutine reads its captures from the closure, which is kept in the actions object;
        // that object must therefore outlive the running step.
        return [&steps, name]() -> QCoro::Task<> {
            steps << QString::fromLatin1(name);
            co_return;
        };
    };
    // Filled by position, so the names have to follow the member order of PowerEventActions. The
    // last action is a plain function and not a coroutine.
    const PowerEventActions actions{step("exit announcement"), step("refresh network"), step("restart discovery"),
                                    step("quick scan"), [&steps] { steps << QStringLiteral("terminate window"); }};
    // A name without a reaction, such as "hibernate", runs no step and raises no error.
    const struct {
        const char* event;
        QStringList expected;
    } cases[] = {
        {"sleep", {"exit announcement"}},
        {"woke_up", {"refresh network", "restart discovery", "quick scan"}},
        {"terminate_app", {"exit announcement", "terminate window"}},
        {"hibernate", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // The steps write to one shared list, which has to be empty again before each event.
        steps.clear();
        runTask(onPowerEvent(actions, QString::fromLatin1(c.event)));
        EXPECT_EQ(steps, c.expected) << c.event;
    }
}

} // namespace
} // namespace loomtide::test
