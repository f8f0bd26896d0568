#include "app/start_up.h"

#include "app/single_instance.h"
#include "app/state_container.h"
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
#include "desktop/app_icon.h"
#include "desktop/exit_sequence.h"
#include "desktop/platform/auto_start_helper.h"
#include "desktop/platform/power_events.h"
#include "desktop/platform/system_colors.h"
#include "desktop/platform/window_frame.h"
#include "desktop/tray.h"
#include "i18n/catalog_meta.h"
#include "i18n/locale_settings.h"
#include "i18n/locale_settings_applier.h"
#include "i18n/translation_provider.h"
#include "network/discovery/discovery_controller.h"
#include "network/discovery/nearby_devices_multicast.h"
#include "network/discovery/network_notifier.h"
#include "network/server/server_notifier.h"
#include "ui/home_placeholder_model.h"
#include "ui/pages/home/home_page_controller.h"
#include "ui/theme/app_theme.h"
#include "ui/kit/qml_module.h"
#include "ui/shell_ui_services.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QPixmapCache>
#include <QQmlApplicationEngine>
#include <QQmlContext>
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
// Window limits of the desktop shell.
constexpr QSize kMinimumWindowSize{400, 500};
constexpr QSize kDefaultWindowSize{820, 680};
// The autostart entry follows the setting a little after start, off the start-up path.
constexpr Millis kAutostartSyncDelay{2000};

void restoreGeometry(QQuickWindow& window, const PreferencesStore& store)
{
    window.setMinimumSize(kMinimumWindowSize);
    QScreen* primary = QGuiApplication::primaryScreen();
    const QSize area = primary ? primary->availableSize() : kDefaultWindowSize;
    QSize size(std::max(kMinimumWindowSize.width(), std::min(kDefaultWindowSize.width(), area.width())),
               std::max(kMinimumWindowSize.height(), std::min(kDefaultWindowSize.height(), area.height())));
    const WindowDimensions stored = store.getWindowDimensions();
    bool onDisplay = false;
    if (stored.position) {
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->geometry().contains(stored.position->toPoint())) onDisplay = true;
    }
    if (onDisplay && stored.size) size = stored.size->toSize().expandedTo(kMinimumWindowSize);
    window.resize(size);
    if (onDisplay) {
        window.setPosition(stored.position->toPoint());
    } else if (primary) {
        window.setPosition(primary->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

// The home page's controller over the container. Standalone pages wait for the navigator.
std::unique_ptr<HomePageController> makeHomeController(AppRuntime& app)
{
    HomePageController::Services services;
    QQuickWindow* window = app.window;
    services.devicePixelRatio = [window] { return window ? window->devicePixelRatio() : 1.0; };
    services.preloadImage = [](QString path) -> QCoro::Task<> {
        QPixmap pixmap;
        if (!QPixmapCache::find(path, &pixmap) && pixmap.load(path)) QPixmapCache::insert(path, pixmap);
        co_return;
    };
    return std::make_unique<HomePageController>(*app.ui, app.container->server(), app.container->discoveryController(),
                                                std::move(services));
}

}  // namespace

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
        const bool shown = co_await requestRunningInstanceShow(store.getSecurityContext(), store.getPort());
        co_return shown;
    };
    steps.initTray = [](AppRuntime& app) {
        app.tray = std::make_unique<DesktopTray>();
        app.tray->initTray();
    };
    steps.createWindow = [](AppRuntime& app) -> QCoro::Task<> {
        const ThemeBrightness platform = co_await platformBrightness();
        app.translations = std::make_unique<TranslationProvider>();
        app.engine = std::make_unique<QQmlApplicationEngine>();
        app.translations->install(*app.engine);
        app.engine->rootContext()->setContextProperty(QStringLiteral("shell"), app.ui.get());
        app.engine->rootContext()->setContextProperty(QStringLiteral("home"), app.home.get());
        // The home page's controller needs the container, which is built after the window.
        app.engine->rootContext()->setContextProperty(QStringLiteral("homeController"), nullptr);
        AppTheme::instance().setBrightness(brightnessForThemeMode(app.store->getThemeMode(), platform));
        registerQmlModule(*app.engine);
        app.engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Loomtide/Main.qml")));
        if (app.engine->rootObjects().isEmpty()) throw Error(QStringLiteral("The main window could not be created"));
        app.window = qobject_cast<QQuickWindow*>(app.engine->rootObjects().first());
        if (!app.window) throw Error(QStringLiteral("The main window could not be created"));
        app.window->setIcon(applicationIcon());
        QQuickWindow* window = app.window;
        PreferencesStore* store = app.store.get();
        AppRuntime* runtime = &app;
        // The theme follows the stored mode; "system" keeps the desktop's brightness read at start.
        app.ui->setThemeBrightnessSource([runtime, store, platform] {
            const ThemeMode mode =
                runtime->container ? runtime->container->settings().state().themeMode : store->getThemeMode();
            return brightnessForThemeMode(mode, platform);
        });
        app.ui->setFrameBrightnessSetter([window](ThemeBrightness b) { setWindowFrameBrightness(*window, b); });
        setWindowFrameBrightness(*window, brightnessForThemeMode(store->getThemeMode(), platform));
        restoreGeometry(*window, *store);
        if (!app.options.startHidden) window->show();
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
    static const bool printing = [] {
        LogRoot::addListener(logRecordPrinter);
        return true;
    }();
    Q_UNUSED(printing);

    registerFileDescriptorCodec();

    LocaleSettingsApplier localeApplier;
    std::unique_ptr<PreferencesStore> store = co_await steps.openPreferences(localeApplier);
    app->store = std::move(store);

    co_await steps.loadPluralRules();

    const bool handedOver = co_await steps.showRunningInstance(*app->store);
    if (handedOver) co_return std::unique_ptr<AppRuntime>();

    try {
        steps.initTray(*app);
    } catch (const std::exception& e) {
        initLog().warning(QStringLiteral("Initializing tray failed: ") + errorText(e));
    }

    // The window's snack bars and dialogs go through these services, so they exist first.
    app->ui = std::make_unique<ShellUiServices>();
    // The home page's model reads the container, which is built last; until then it shows the store.
    AppRuntime* runtime = app.get();
    app->home = std::make_unique<HomePlaceholderModel>([runtime] {
        HomePlaceholderModel::Snapshot snapshot;
        if (!runtime->container) return snapshot;
        StateContainer& container = *runtime->container;
        const auto& server = container.server().state();
        snapshot.deviceName = server ? server->alias : container.settings().state().deviceName;
        snapshot.serverRunning = server.has_value();
        snapshot.port = server ? server->port : container.settings().state().port;
        snapshot.fingerprint = container.securityContext().state().certificateHash;
        return snapshot;
    });
    co_await steps.createWindow(*app);
    if (app->window) app->ui->setWindow(app->window);

    QPixmapCache::setCacheLimit(kImageCacheKiB);

    app->clipboard = std::make_unique<QtClipboardAccess>();
    ContainerOverrides overrides;
    overrides.uiServices = app->ui.get();
    overrides.launchArguments = arguments;
    overrides.persistence = app->store.get();
    overrides.clipboard = app->clipboard.get();
    std::optional<SystemColors> colors = co_await steps.loadSystemColors();
    overrides.systemColors = colors;
    app->container = std::make_unique<StateContainer>(std::move(overrides));
    StateContainer& container = *app->container;

    if (std::shared_ptr<AutoStartHelper> autoStart = steps.autoStart ? steps.autoStart() : nullptr) {
        app->syncAutostart = [autoStart, runtime]() -> QCoro::Task<> {
            // The outcome is the helper's to log; start-up goes on either way.
            const bool applied = co_await autoStart->setEnabled(runtime->container->settings().state().autostart);
            Q_UNUSED(applied);
        };
    }

    app->homeController = makeHomeController(*app);
    if (app->engine)
        app->engine->rootContext()->setContextProperty(QStringLiteral("homeController"), app->homeController.get());

    app->home->refresh();
    QObject::connect(&container.server(), &StateNotifierBase::changed, app->home.get(), &HomePlaceholderModel::refresh);
    QObject::connect(&container.settings(), &StateNotifierBase::changed, app->home.get(),
                     &HomePlaceholderModel::refresh);

    // The home page follows the system clipboard from the moment it exists.
    app->clipboardWatcher = std::make_unique<ClipboardWatcher>(container.clipboard());
    QObject::connect(app->clipboardWatcher.get(), &ClipboardWatcher::clipboardChanged, app->clipboardWatcher.get(),
                     [runtime] {
                         startDetached(runtime->container->clipboardState().refreshClipboard(),
                                       QStringLiteral("Clipboard refresh"), initLog());
                     });
    app->clipboardWatcher->start();
    startDetached(container.clipboardState().refreshClipboard(), QStringLiteral("Clipboard refresh"), initLog());

    app->exit = std::make_unique<ExitSequence>(ExitSequence::Steps{
        [runtime] {
            if (runtime->window) runtime->window->hide();
        },
        [runtime] {
            if (runtime->tray) runtime->tray->removeTray();
        },
        [runtime]() -> QCoro::Task<> { co_await runtime->container->nearbyMulticast().sendExitAnnouncement(); },
        [] { QCoreApplication::quit(); }});
    if (app->tray) {
        QObject::connect(app->tray.get(), &DesktopTray::openRequested, app->tray.get(), [runtime] {
            startDetached(runtime->ui->showAndFocusWindow(), QStringLiteral("Show window"));
        });
        QObject::connect(app->tray.get(), &DesktopTray::iconClicked, app->tray.get(), [runtime] {
            startDetached(runtime->ui->showAndFocusWindow(), QStringLiteral("Show window"));
        });
        QObject::connect(app->tray.get(), &DesktopTray::closeRequested, app->tray.get(),
                         [runtime] { startDetached(runtime->exit->exitApp(), QStringLiteral("Exit")); });
    }
    co_return app;
}

void scheduleFirstFrame(AppRuntime& app)
{
    AppRuntime* runtime = &app;
    if (app.window && app.window->isVisible()) {
        // Frames may be queued before the first one is handled: run once.
        auto connection = std::make_shared<QMetaObject::Connection>();
        auto started = std::make_shared<bool>(false);
        *connection = QObject::connect(
            app.window, &QQuickWindow::frameSwapped, app.window,
            [runtime, connection, started] {
                QObject::disconnect(*connection);
                if (std::exchange(*started, true)) return;
                startDetached(onFirstFrame(*runtime), QStringLiteral("Start"), initLog());
            },
            Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(
            qApp, [runtime] { startDetached(onFirstFrame(*runtime), QStringLiteral("Start"), initLog()); },
            Qt::QueuedConnection);
    }
}

QCoro::Task<> onFirstFrame(AppRuntime& app)
{
    app.ui->setHomeShown(true);
    app.ui->selectHomeTab(0);
    const std::optional<ScreenRef> context = app.ui->navigatorContext();
    // Named first: g++ 12 destroys a temporary inside a co_await operand twice.
    ScreenRef home = context ? *context : ScreenRef();
    std::function<QCoro::Task<>()> syncAutostart = app.syncAutostart;
    co_await postStartInit(*app.container, home, syncAutostart);
    AppRuntime* runtime = &app;
    app.power = std::make_unique<LogindPowerEventSource>([runtime] {
        startDetached(runtime->exit->exitApp(), QStringLiteral("Exit"));
    });
    auto actions = std::make_shared<PowerEventActions>(powerEventActions(*app.container, *app.power));
    QObject::connect(app.power.get(), &PowerEventSource::powerEvent, app.power.get(), [actions](const QString& event) {
        startDetached(
            [](std::shared_ptr<PowerEventActions> held, QString name) -> QCoro::Task<> {
                co_await onPowerEvent(*held, name);
            }(actions, event),
            QStringLiteral("Power event"), initLog());
    });
    if (home.isShown()) {
        app.home->setInitialised();
        if (app.homeController) app.homeController->setInitialised();
    }
}

QCoro::Task<> postStartInit(StateContainer& container, ScreenRef home, std::function<QCoro::Task<>()> syncAutostart)
{
    UiServices& ui = container.ui();
    co_await ui.applySystemBarsStyle(ui.themeBrightness());
    // The address list is known before anything listens to it.
    co_await container.networkState().refreshNetwork();
    if (!home.isShown()) co_return;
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
        co_await actions.refreshNetwork();
        co_await actions.restartDiscovery();
        co_await actions.quickScan();
    } else if (event == QLatin1String("terminate_app")) {
        co_await actions.sendExitAnnouncement();
        actions.terminateWindow();
    }
}

}  // namespace loomtide
