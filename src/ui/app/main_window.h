#pragma once

#include "core/model/clipboard_entry.h"
#include "core/model/system_colors.h"
#include "core/util/ui_services.h"
#include "ui/app/window_scope.h"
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
class DiscoveryController;
class FavoritesNotifier;
class HistoryTabModel;
class PreferencesStore;
class ShareService;
enum class DeviceType;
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
    // The history tab: its entries, the favourites' names, the folder of its files, this device's
    // type, copying an entry back to the clipboard and the platform's sharing. No tab model
    // without the first three.
    ClipboardHistoryNotifier* history = nullptr;
    FavoritesNotifier* favorites = nullptr;
    PreferencesStore* preferences = nullptr;
    std::optional<DeviceType> ownDeviceType;
    std::function<QCoro::Task<>(ClipboardEntry, ScreenRef, QString)> copyHistoryEntry;
    std::shared_ptr<ShareService> share;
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
    // The history tab's view model; null without the history.
    HistoryTabModel* historyModel() { return m_historyModel.get(); }

    // A file of the window's QML module, by its path inside the module ("app/Main.qml").
    static QUrl qmlUrl(const QString& path);

private:
    WindowUiServices& m_ui;
    WindowScope m_scope;
    std::unique_ptr<TranslationProvider> m_translations;
    std::unique_ptr<RootAppController> m_root;
    std::unique_ptr<HomePlaceholderModel> m_home;
    std::unique_ptr<HomePageController> m_homeController;
    // The history tab's model and the sharing it uses.
    std::shared_ptr<ShareService> m_share;
    std::unique_ptr<HistoryTabModel> m_historyModel;
    // The tabs' view models by tab name ("clipboard", "history", "devices", "settings", "about"),
    // handed to the home page and to the standalone settings and about pages.
    QVariantMap m_tabModels;
    // Made last and destroyed first: the QML objects use everything above.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};

} // namespace loomtide
