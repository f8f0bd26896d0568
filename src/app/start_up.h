#pragma once

#include "app/launch_options.h"
#include "core/util/async.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace loomtide {

class DesktopTray;
class ExitSequence;
class HomePlaceholderModel;
class PowerEventSource;
class PreferencesStore;
class QtClipboardAccess;
class ShellUiServices;
class StateContainer;
class TranslationProvider;

// Everything start-up brings into being, kept alive for the whole run.
struct AppRuntime {
    AppRuntime();
    ~AppRuntime();

    LaunchOptions options;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<QtClipboardAccess> clipboard;
    std::unique_ptr<ShellUiServices> ui;
    std::unique_ptr<DesktopTray> tray;
    std::unique_ptr<TranslationProvider> translations;
    std::unique_ptr<StateContainer> container;
    std::unique_ptr<HomePlaceholderModel> home;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
    std::unique_ptr<ExitSequence> exit;
    std::unique_ptr<PowerEventSource> power;
};

// The start-up sequence; none when the instance already running on this device took over.
QCoro::Task<std::unique_ptr<AppRuntime>> startUp(QStringList arguments);

// After the home page's first frame (or once it is complete when the window starts hidden):
// the network side starts and power events are subscribed.
QCoro::Task<> onFirstFrame(AppRuntime& app);
QCoro::Task<> postStartInit(AppRuntime& app, ScreenRef home);
QCoro::Task<> onPowerEvent(AppRuntime& app, QString event);

}  // namespace loomtide
