#pragma once

#include "core/model/system_colors.h"
#include "core/util/ui_services.h"
#include "ui/app/window_scope.h"
#include "ui/pages/settings/settings_page_model.h"
#include "ui/theme/theme_colors.h"

#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <optional>

class QQmlApplicationEngine;
class QQuickWindow;

namespace loomtide {

class AppSettingsNotifier;
class ClipboardHistoryNotifier;
class NearbyDevicesMulticast;
class NearbyDevicesNotifier;
class TimeSource;
class DiscoveryController;
class HomePageController;
class HomePlaceholderModel;
class RootAppController;
class SecurityContextNotifier;
class ServerNotifier;
class TranslationProvider;
class WindowUiServices;

// What the window reads from the program's state.
struct WindowDependencies {
    AppSettingsNotifier& settings;
    ServerNotifier& server;
    SecurityContextNotifier& securityContext;
    // The platform's colours as read at start (the themes' fallback seed).
    std::optional<SystemColors> systemColors;
    // The desktop's brightness, followed by the theme mode "system".
    ThemeBrightness platformBrightness = ThemeBrightness::light;
    ThemeColorsBuilder buildColors = buildThemeColors;
    // The scan the home page's server indicator and tabs start; no home page controller without it.
    DiscoveryController* discovery = nullptr;
    // The settings page: whether the history is empty, what a server restart resets, the clock of
    // its delays, and what lies beyond the window (the desktop's autostart entry, the save-file
    // dialog...). The window fills the services it can do itself.
    ClipboardHistoryNotifier* history = nullptr;
    NearbyDevicesNotifier* nearbyDevices = nullptr;
    NearbyDevicesMulticast* nearbyMulticast = nullptr;
    TimeSource* time = nullptr;
    SettingsPageModel::Services settingsServices;
};

// The main window: its QML engine with the root component, the navigator's page stack and the snack
// bars, over the program's state. The start route gives way to the welcome gate after the first frame.
class MainWindow {
public:
    MainWindow(WindowDependencies dependencies, WindowUiServices& ui);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window (not shown yet); throws when its QML cannot be loaded.
    void load();

    QQuickWindow* window() const { return m_window; }
    QQmlApplicationEngine& engine() { return *m_engine; }
    RootAppController& root() { return *m_root; }
    HomePlaceholderModel& home() { return *m_home; }
    // The home page's controller; null where the window has no discovery to drive.
    HomePageController* homeController() { return m_homeController.get(); }
    SettingsPageModel* settingsModel() { return m_settingsModel.get(); }
    TranslationProvider& translations() { return *m_translations; }

    // A file of the window's QML module, by its path inside the module ("app/Main.qml").
    static QUrl qmlUrl(const QString& path);

private:
    WindowUiServices& m_ui;
    WindowScope m_scope;
    std::unique_ptr<TranslationProvider> m_translations;
    std::unique_ptr<RootAppController> m_root;
    std::unique_ptr<HomePlaceholderModel> m_home;
    std::unique_ptr<HomePageController> m_homeController;
    std::unique_ptr<SettingsPageModel> m_settingsModel;
    // The tabs' view models by tab name ("clipboard", "history", "devices", "settings", "about"),
    // handed to the home page and to the standalone settings and about pages.
    QVariantMap m_tabModels;
    // Made last and destroyed first: the QML objects use everything above.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};

} // namespace loomtide
