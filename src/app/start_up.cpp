/*
 * Brings the desktop program up in two stages and wires its exit. startUp() runs the replaceable
 * steps in a fixed order and fills an AppRuntime: preferences first, then the question to a
 * running instance, the tray, the container, the window, the clipboard watch and the exit steps.
 * scheduleFirstFrame() holds the second stage back until the home page is drawn or the window is
 * hidden, and onFirstFrame() then starts the network side and the power events. Many callbacks
 * hold a raw pointer to the AppRuntime, so it must outlive them.
 */
#include "app/start_up.h"

#include "app/single_instance.h"
#include "app/state_container.h"
#include "app/window_wiring.h"
#include "core/clipboard/clipboard_history_notifier.h"
#include "core/clipboard/clipboard_state_notifier.h"
#include "core/clipboard/clipboard_watcher.h"
#include "core/clipboard/qt_clipboard_access.h"
#include "core/model/app_locale.h"
#include "core/model/file_descriptor.h"
#include "core/security/security_context_notifier.h"
#include "core/store/app_settings_notifier.h"
#include "core/store/preferences_store.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/platform.h"
#include "desktop/app_icon.h"
#include "desktop/desktop_shell.h"
#include "desktop/exit_sequence.h"
#include "desktop/platform/auto_start_helper.h"
#include "desktop/platform/platform_brightness.h"
#include "desktop/platform/power_events.h"
#include "desktop/platform/system_colors.h"
#include "desktop/platform/window_frame.h"
#include "desktop/tray.h"
#include "desktop/window_actions.h"
#include "i18n/catalog_meta.h"
#include "i18n/locale_settings.h"
#include "i18n/locale_settings_applier.h"
#include "network/discovery/discovery_controller.h"
#include "network/discovery/nearby_devices_multicast.h"
#include "network/discovery/network_notifier.h"
#include "network/server/server_notifier.h"
#include "ui/app/main_window.h"
#include "ui/app/root_app_controller.h"
#include "ui/navigation/navigator.h"
#include "ui/navigation/window_ui_services.h"
#include "ui/pages/home/home_page_controller.h"
#include "ui/pages/home/home_page_model.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>

namespace loomtide {

namespace {

const Logger& initLog()
{
    static const Logger logger(QStringLiteral("Init"));
    return logger;
}

// The decoded-image cache may hold at most 300 MiB.
constexpr int kImageCacheKiB = 300 * 1024;
// The autostart entry follows the setting a little after start, off the start-up path.
constexpr Millis kAutostartSyncDelay{2000};

// Fine-level marks of the window's first frame and of the home page's, with their times (-v).
void logFirstFrames(QQuickWindow& window, Navigator& navigator)
{
    // The handler needs its own connection handle, which exists only after connect() returns, so
    // both share a slot on the heap that is filled in afterwards.
    auto windowFrame = std::make_shared<QMetaObject::Connection>();
    *windowFrame = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [windowFrame] {
        // disconnect() answers false once the link is gone. With a render thread several
        // frameSwapped deliveries can already be queued; those after the first leave here, so the
        // mark is logged once.
        if (!QObject::disconnect(*windowFrame)) return;
        initLog().fine(QStringLiteral("Window drew its first frame"));
    });
    auto replaced = std::make_shared<QMetaObject::Connection>();
    QQuickWindow* shown = &window;
    *replaced = QObject::connect(&navigator, &Navigator::stackReplaced, shown, [replaced, shown] {
        QObject::disconnect(*replaced);
        auto homeFrame = std::make_shared<QMetaObject::Connection>();
        *homeFrame = QObject::connect(shown, &QQuickWindow::frameSwapped, shown, [homeFrame] {
            if (!QObject::disconnect(*homeFrame)) return;
            initLog().fine(QStringLiteral("Home page drew its first frame"));
        });
    });
}

} // namespace

// Defined here, where the member types are complete: the header only forward-declares them, and
// unique_ptr needs the full type to destroy one.
AppRuntime::AppRuntime() = default;
AppRuntime::~AppRuntime() = default;

StartUpSteps defaultStartUpSteps()
{
    StartUpSteps steps;
    steps.openPreferences = [](LocaleApplier& locale) -> QCoro::Task<std::unique_ptr<PreferencesStore>> {
        std::unique_ptr<PreferencesStore> store = co_await PreferencesStore::open(locale);
        co_return store;
    };
    steps.loadPluralRules = []() -> QCoro::Task<> {
        // Every catalogue but English (built in) and German (loaded on first use), one after another.
        for (AppLocale locale : kAllAppLocales) {
            if (locale == AppLocale::en || locale == AppLocale::de) continue;
            co_await LocaleSettings::instance().setPluralResolver(locale, PluralRule(simpleCardinalRule));
        }
    };
    steps.showRunningInstance = [](const PreferencesStore& store) -> QCoro::Task<bool> {
        const bool shown = co_await requestRunningInstanceShow(store.getSecurityContext(), store.getPort(),
                                                               systemTime(), singleInstanceLimitsFromEnvironment());
        co_return shown;
    };
    steps.initTray = [](AppRuntime& app) {
        // Stored before initTray() runs: if that throws, app.tray still holds the object, and the
        // language callback below can call initTray() again.
        app.tray = std::make_unique<DesktopTray>();
        app.tray->initTray();
    };
    // Needs app.container, app.ui, app.store and app.shell to be set; all four are dereferenced
    // without a check. The brightness is started and awaited first because the window is created
    // with its value.
    steps.createWindow = [](AppRuntime& app) -> QCoro::Task<> {
        app.platformBrightness = std::make_unique<PlatformBrightness>();
        co_await app.platformBrightness->start();
        PlatformBrightness* platform = app.platformBrightness.get();
        // A language chosen in the window rebuilds the tray menu in it.
        AppRuntime* runtime = &app;
        std::function<void()> initTray = [runtime] {
            if (runtime->tray) runtime->tray->initTray();
        };
        app.mainWindow = createMainWindow(*app.container, *app.ui, platform->brightness(), std::move(initTray));
        app.window = app.mainWindow->window();
        QQuickWindow* window = app.window;
        logFirstFrames(*window, app.ui->navigator());
        applyApplicationIcon(*window);
        // The theme under mode "system" and the window frame follow the desktop as it changes.
        RootAppController* root = &app.mainWindow->root();
        QObject::connect(platform, &PlatformBrightness::brightnessChanged, window,
                         [root, platform] { root->setPlatformBrightness(platform->brightness()); });
        // AppRuntime declares ui before mainWindow, so the setter kept there can outlast the
        // window; the QPointer is null by then and the call does nothing.
        QPointer<QQuickWindow> frame(window);
        const auto setFrame = [frame](ThemeBrightness b) {
            if (frame) setWindowFrameBrightness(*frame, b);
        };
        app.ui->setFrameBrightnessSetter(setFrame);
        std::function<void(QWindow&)> present = [](QWindow& shown) { showAndFocusWindow(shown); };
        app.ui->setWindowPresenter(std::move(present));
        StateContainer* container = app.container.get();
        followPlatformBrightness(
            *platform, window, [container] { return container->settings().state().themeMode; }, setFrame);
        // Frame and geometry are set while showAtStart() is still to come, so a shown window does
        // not first appear with another frame or in another place.
        setWindowFrameBrightness(*window, brightnessForThemeMode(app.store->getThemeMode(), platform->brightness()));
        co_await app.shell->restoreGeometry(*window);
        app.shell->showAtStart(*window, app.options.startHidden);
    };
    steps.loadSystemColors = []() -> QCoro::Task<std::optional<SystemColors>> {
        std::optional<SystemColors> colors = co_await loadSystemColors();
        co_return colors;
    };
    steps.autoStart = [] { return std::make_shared<XdgAutoStartHelper>(); };
    return steps;
}

QCoro::Task<std::unique_ptr<AppRuntime>> startUp(QStringList arguments, StartUpSteps steps)
{
    auto app = std::make_unique<AppRuntime>();
    app->options = parseLaunchArguments(arguments);

    // Console log first, so every later step can report.
    LogRoot::setLevel(app->options.verbose ? LogLevel::All : LogLevel::Info);
    // A static's initialiser runs once per process, so a second startUp() call adds no second
    // printer and records are not printed twice.
    static const bool printing = [] {
        LogRoot::addListener(logRecordPrinter);
        return true;
    }();
    Q_UNUSED(printing);

    registerFileDescriptorCodec();

    app->localeApplier = std::make_unique<LocaleSettingsApplier>();
    std::unique_ptr<PreferencesStore> store = co_await steps.openPreferences(*app->localeApplier);
    app->store = std::move(store);

    co_await steps.loadPluralRules();

    // Asked before the tray, the container and the window exist, so a second launch that hands
    // over leaves no icon behind and starts no server. The half-filled AppRuntime is destroyed
    // when the coroutine ends.
    const bool handedOver = co_await steps.showRunningInstance(*app->store);
    if (handedOver) co_return std::unique_ptr<AppRuntime>();

    try {
        steps.initTray(*app);
    } catch (const std::exception& e) {
        initLog().warning(QStringLiteral("Initializing tray failed: ") + errorText(e));
    }

    // The container reports to the user through the window's services, so they exist first.
    app->ui = std::make_unique<WindowUiServices>();

    QPixmapCache::setCacheLimit(kImageCacheKiB);
    // Desktop pages slide in unless they ask for another transition.
    if (isDesktop()) Navigator::setDefaultPageTransition(PageTransition::slide);

    app->clipboard = std::make_unique<QtClipboardAccess>();
    ContainerOverrides overrides;
    overrides.uiServices = app->ui.get();
    overrides.launchArguments = arguments;
    overrides.persistence = app->store.get();
    overrides.clipboard = app->clipboard.get();
    std::optional<SystemColors> colors = co_await steps.loadSystemColors();
    // An empty answer still counts as set: "asked, none found" is told apart from "never set", for
    // which the container's systemColors() throws.
    overrides.systemColors = colors;
    app->container = std::make_unique<StateContainer>(std::move(overrides));
    StateContainer& container = *app->container;
    // Stays valid after the return: handing app to the caller moves only the unique_ptr, not the
    // AppRuntime it points to.
    AppRuntime* runtime = app.get();

    // The window is built over the container.
    app->shell = std::make_unique<DesktopShell>(*app->store);
    co_await steps.createWindow(*app);

    if (std::shared_ptr<AutoStartHelper> autoStart = steps.autoStart ? steps.autoStart() : nullptr) {
        // Reads the setting when it runs, not now, so a change made before then is the one
        // applied. The task uses the captures, so the std::function must live until the task is
        // done; the shared_ptr in it keeps the helper alive.
        app->syncAutostart = [autoStart, runtime]() -> QCoro::Task<> {
            // The outcome is the helper's to log; start-up goes on either way.
            const bool applied = co_await autoStart->setEnabled(runtime->container->settings().state().autostart);
            Q_UNUSED(applied);
        };
    }

    // The home page follows the system clipboard from the moment it exists.
    app->clipboardWatcher = std::make_unique<ClipboardWatcher>(container.clipboard());
    // The watcher is also the context object, so the link goes with it. AppRuntime declares it
    // after the container, so it is destroyed first and no signal reaches a container that is
    // gone.
    QObject::connect(app->clipboardWatcher.get(), &ClipboardWatcher::clipboardChanged, app->clipboardWatcher.get(),
                     [runtime] {
                         startDetached(runtime->container->clipboardState().refreshClipboard(),
                                       QStringLiteral("Clipboard refresh"), initLog());
                     });
    app->clipboardWatcher->start();
    startDetached(container.clipboardState().refreshClipboard(), QStringLiteral("Clipboard refresh"), initLog());

    // Named first: g++ 12 mishandles braced temporaries holding lambdas inside a coroutine.
    ExitSequence::Steps exitSteps;
    exitSteps.hideWindow = [runtime] {
        if (runtime->window) runtime->window->hide();
    };
    exitSteps.removeTray = [runtime] {
        if (runtime->tray) runtime->tray->removeTray();
    };
    exitSteps.sendExitAnnouncement = [runtime]() -> QCoro::Task<> {
        co_await runtime->container->nearbyMulticast().sendExitAnnouncement();
    };
    // Must test the same two conditions as waitForWrites below; a source of writes added to one
    // belongs in the other too.
    exitSteps.writesPending = [runtime] {
        return runtime->container->history().isBusy() || runtime->container->persistence().hasPendingWrites();
    };
    // A history operation ends in a preferences write, and a paste may queue more meanwhile.
    exitSteps.waitForWrites = [runtime]() -> QCoro::Task<> {
        // Both states are looked at again after each wait. With a history operation running, the
        // first pass waits for it, the second for the preferences write it left, and the third
        // finds neither and returns.
        for (;;) {
            if (runtime->container->history().isBusy())
                co_await runtime->container->history().waitForQueued();
            else if (runtime->container->persistence().hasPendingWrites())
                co_await runtime->container->persistence().waitForPendingWrites();
            else
                co_return;
        }
    };
    exitSteps.destroyWindow = [runtime] {
        runtime->shell->releaseWindow();
        QCoreApplication::quit();
    };
    app->exit = std::make_unique<ExitSequence>(std::move(exitSteps));
    // Every way out of the window (its close button, the tray's Quit, Ctrl+Q) ends in the exit.
    if (app->window) {
        DesktopShell::Wiring wiring{container.time()};
        wiring.tray = app->tray.get();
        wiring.closeToTray = [runtime] { return runtime->container->settings().state().closeToTray; };
        wiring.exitApp = [runtime](bool alreadyHidden) { return runtime->exit->exitApp(alreadyHidden); };
        // Attached last: the close paths call runtime->exit, which has to be set by then.
        app->shell->attach(*app->window, std::move(wiring));
    }
    co_return app;
}

void scheduleFirstFrame(AppRuntime& app)
{
    AppRuntime* runtime = &app;
    // Frames may be queued before the first one is handled, and a window hidden early draws none:
    // whichever comes first runs the work, once.
    auto links = std::make_shared<std::vector<QMetaObject::Connection>>();
    auto started = std::make_shared<bool>(false);
    const auto start = [runtime, links, started] {
        // exchange() returns the old value: the first call sees false and goes on, a second one
        // already queued sees true and stops.
        if (std::exchange(*started, true)) return;
        for (const QMetaObject::Connection& link : *links)
            QObject::disconnect(link);
        links->clear();
        startDetached(onFirstFrame(*runtime), QStringLiteral("Start"), initLog());
    };
    if (!app.window || !app.window->isVisible()) {
        QMetaObject::invokeMethod(qApp, start, Qt::QueuedConnection);
        return;
    }
    QQuickWindow* window = app.window;
    links->push_back(QObject::connect(window, &QWindow::visibleChanged, window, [start](bool visible) {
        if (!visible) start();
    }));
    // The window's first frame shows only the start route; the work waits for the frame that shows
    // the home page. A frame is asked for, in case the home page's was drawn already.
    const auto afterNextFrame = [window, start, links] {
        links->push_back(QObject::connect(window, &QQuickWindow::frameSwapped, window, start));
        window->update();
    };
    if (app.ui->navigator().homeShown()) {
        afterNextFrame();
        return;
    }
    // If the stack is replaced twice before a frame is drawn, two frame links exist; the first to
    // fire sets started and drops both. The check keeps links from being added after that.
    links->push_back(
        QObject::connect(&app.ui->navigator(), &Navigator::stackReplaced, window, [afterNextFrame, started] {
            if (!*started) afterNextFrame();
        }));
}

QCoro::Task<> onFirstFrame(AppRuntime& app)
{
    app.ui->selectHomeTab(0);
    const std::optional<ScreenRef> context = app.ui->navigatorContext();
    // Named first: g++ 12 destroys a temporary inside a co_await operand twice.
    ScreenRef home = context ? *context : ScreenRef();
    std::function<QCoro::Task<>()> syncAutostart = app.syncAutostart;
    co_await postStartInit(*app.container, home, syncAutostart);
    AppRuntime* runtime = &app;
    app.power = std::make_unique<LogindPowerEventSource>(
        [runtime] { startDetached(runtime->exit->exitApp(), QStringLiteral("Exit")); });
    auto actions = std::make_shared<PowerEventActions>(powerEventActions(*app.container, *app.power));
    QObject::connect(app.power.get(), &PowerEventSource::powerEvent, app.power.get(), [actions](const QString& event) {
        // The lambda has no captures because it is a temporary: captures would die with it at the
        // first suspension, while parameters are kept in the coroutine's frame. onPowerEvent()
        // takes the actions by reference, and held keeps them valid until it finishes.
        startDetached([](std::shared_ptr<PowerEventActions> held,
                         QString name) -> QCoro::Task<> { co_await onPowerEvent(*held, name); }(actions, event),
                      QStringLiteral("Power event"), initLog());
    });
    if (home.isShown() && app.mainWindow) {
        app.mainWindow->home().setInitialised();
        if (HomePageController* controller = app.mainWindow->homeController()) controller->setInitialised();
    }
}

QCoro::Task<> postStartInit(StateContainer& container, ScreenRef home, std::function<QCoro::Task<>()> syncAutostart)
{
    UiServices& ui = container.ui();
    co_await ui.applySystemBarsStyle(ui.themeBrightness());
    // The address list is known before anything listens to it.
    co_await container.networkState().refreshNetwork();
    // The screen can go away during an await, so it is asked again after each one that matters. If
    // it is gone here, the server start, the scan and the autostart sync are all skipped.
    if (!home.isShown()) co_return;
    // A failed start is reported and not passed on, so the scan and the autostart sync below still
    // run.
    try {
        co_await container.server().startFromSettings();
    } catch (const std::exception& e) {
        if (home.isShown()) ui.showErrorSnackBar(errorText(e));
    }
    if (container.persistence().portMigrated() && home.isShown())
        ui.showInfoSnackBar(catalog().notifications()->portChanged());
    co_await container.discoveryController().smartScan(true);
    if (syncAutostart) {
        TimeSource& time = container.time();
        // Clock and function are parameters, not captures, so they outlast the temporary lambda;
        // sync in particular has to live until its own task is done. The clock is passed by
        // reference and must outlive the 2000 ms wait.
        startDetached(
            [](TimeSource& clock, std::function<QCoro::Task<>()> sync) -> QCoro::Task<> {
                co_await clock.sleep(kAutostartSyncDelay);
                co_await sync();
            }(time, std::move(syncAutostart)),
            QStringLiteral("Autostart"), initLog());
    }
}

PowerEventActions powerEventActions(StateContainer& container, PowerEventSource& power)
{
    StateContainer* c = &container;
    // Filled by position, in the order of the struct's fields. The first four share one type, so
    // two swapped entries would still compile. The lambdas keep bare pointers or references, so
    // container and power must outlive the result.
    return PowerEventActions{
        [c] { return c->nearbyMulticast().sendExitAnnouncement(); },
        [c] { return c->networkState().refreshNetwork(); },
        [c] { return c->discoveryController().restartDiscovery(); },
        [c] { return c->discoveryController().quickScan(); },
        [&power] { power.terminateWindow(); },
    };
}

QCoro::Task<> onPowerEvent(const PowerEventActions& actions, QString event)
{
    if (event == QLatin1String("sleep")) {
        co_await actions.sendExitAnnouncement();
    } else if (event == QLatin1String("woke_up")) {
        // Addresses come first: they may have changed during sleep, and the discovery controller
        // takes its scan addresses from the network state refreshed here.
        co_await actions.refreshNetwork();
        co_await actions.restartDiscovery();
        co_await actions.quickScan();
    } else if (event == QLatin1String("terminate_app")) {
        // Awaited before the window is ended, so the announcement goes out while the program still
        // runs.
        co_await actions.sendExitAnnouncement();
        actions.terminateWindow();
    }
}

} // namespace loomtide
