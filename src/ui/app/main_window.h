#pragma once

#include "core/model/system_colors.h"
#include "core/util/ui_services.h"
#include "ui/app/window_scope.h"
#include "ui/pages/pairing/pairing_services.h"
#include "ui/theme/theme_colors.h"

#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <optional>

class QQmlApplicationEngine;
class QQuickWindow;

namespace loomtide {

class AppSettingsNotifier;
class DevicesTabModel;
class DiscoveryController;
class HomePageController;
class HomePlaceholderModel;
class PairingScreens;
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
    // The pairing screens and the devices tab: made only when pairing.favorites is set.
    PairingServices pairing;
    // This device as peers see it, and the states it follows.
    std::function<Device()> ownDevice;
    std::vector<StateNotifierBase*> ownDeviceSources;
    std::function<void()> clearNearbyDevices;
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
    // The pairing screens and the devices tab's model (null without favourites).
    std::unique_ptr<PairingScreens> m_pairing;
    std::unique_ptr<DevicesTabModel> m_devicesTab;
    // The tabs' view models by tab name ("clipboard", "history", "devices", "settings", "about"),
    // handed to the home page and to the standalone settings and about pages.
    QVariantMap m_tabModels;
    // Made last and destroyed first: the QML objects use everything above.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};

} // namespace loomtide
