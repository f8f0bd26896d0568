#pragma once

#include "app/launch_options.h"
#include "core/model/system_colors.h"
#include "core/util/async.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <memory>

class QQuickWindow;

namespace loomtide {

class AutoStartHelper;
class ClipboardWatcher;
class DesktopShell;
class DesktopTray;
class ExitSequence;
class LocaleApplier;
class LocaleSettingsApplier;
class MainWindow;
class PlatformBrightness;
class PowerEventSource;
class PreferencesStore;
class QtClipboardAccess;
class StateContainer;
class WindowUiServices;

// Everything start-up brings into being, kept alive for the whole run.
struct AppRuntime {
    AppRuntime();
    ~AppRuntime();

    LaunchOptions options;
    // The store switches the language through it for the whole run, so it outlives the store.
    std::unique_ptr<LocaleSettingsApplier> localeApplier;
    std::unique_ptr<PreferencesStore> store;
    // The desktop's light or dark preference, followed live; the theme under mode "system" uses it.
    // Declared early so that it outlives everything that reads it.
    std::unique_ptr<PlatformBrightness> platformBrightness;
    std::unique_ptr<QtClipboardAccess> clipboard;
    std::unique_ptr<WindowUiServices> ui;
    std::unique_ptr<DesktopTray> tray;
    // The window channel, geometry, close handling, tray actions and shortcuts of the desktop.
    std::unique_ptr<DesktopShell> shell;
    std::unique_ptr<StateContainer> container;
    std::unique_ptr<MainWindow> mainWindow;
    QQuickWindow* window = nullptr;
    std::unique_ptr<ClipboardWatcher> clipboardWatcher;
    std::unique_ptr<ExitSequence> exit;
    std::unique_ptr<PowerEventSource> power;
    // Applies the stored autostart setting to the system; absent where there is no desktop shell.
    std::function<QCoro::Task<>()> syncAutostart;
};

// The steps of start-up that reach outside the process (files, the running instance, the tray,
// the window). Tests replace them to watch the order and the failures.
struct StartUpSteps {
    std::function<QCoro::Task<std::unique_ptr<PreferencesStore>>(LocaleApplier&)> openPreferences;
    std::function<QCoro::Task<>()> loadPluralRules;
    // True when the instance already running on this device took over.
    std::function<QCoro::Task<bool>(const PreferencesStore&)> showRunningInstance;
    // May fail: the failure is logged and start-up goes on.
    std::function<void(AppRuntime&)> initTray;
    // Window over the container, frame brightness, geometry; shown unless the arguments ask for a
    // hidden start.
    std::function<QCoro::Task<>(AppRuntime&)> createWindow;
    std::function<QCoro::Task<std::optional<SystemColors>>()> loadSystemColors;
    // Where the autostart setting is applied; none where the desktop has no autostart.
    std::function<std::shared_ptr<AutoStartHelper>()> autoStart;
};

StartUpSteps defaultStartUpSteps();

// The start-up sequence; none when the instance already running on this device took over.
QCoro::Task<std::unique_ptr<AppRuntime>> startUp(QStringList arguments, StartUpSteps steps = defaultStartUpSteps());

// Runs onFirstFrame once: after the first frame of a shown window's home page, or once the event loop
// turns when the window starts hidden or is hidden before (a hidden window renders no frame, and the
// server must start either way).
void scheduleFirstFrame(AppRuntime& app);

// After the home page's first frame: the network side starts and power events are subscribed.
QCoro::Task<> onFirstFrame(AppRuntime& app);

// The network side of start-up, shared by the application and the headless node. syncAutostart,
// when given, runs 2 s later without being awaited.
QCoro::Task<> postStartInit(StateContainer& container, ScreenRef home,
                            std::function<QCoro::Task<>()> syncAutostart = {});

// What the power events do, each step awaited in turn.
struct PowerEventActions {
    std::function<QCoro::Task<>()> sendExitAnnouncement;
    std::function<QCoro::Task<>()> refreshNetwork;
    std::function<QCoro::Task<>()> restartDiscovery;
    std::function<QCoro::Task<>()> quickScan;
    std::function<void()> terminateWindow;
};
PowerEventActions powerEventActions(StateContainer& container, PowerEventSource& power);

// "sleep", "woke_up" and "terminate_app"; any other text does nothing.
QCoro::Task<> onPowerEvent(const PowerEventActions& actions, QString event);

} // namespace loomtide
