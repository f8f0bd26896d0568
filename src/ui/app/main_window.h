#pragma once

#include "core/model/clipboard_entry.h"
#include "core/model/system_colors.h"
#include "core/util/ui_services.h"
#include "ui/app/window_scope.h"
#include "ui/pages/pairing/pairing_services.h"
#include "ui/pages/settings/settings_page_model.h"
#include "ui/theme/theme_colors.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QQmlApplicationEngine;
class QQuickWindow;

namespace loomtide {

class AboutPageModel;
class AppSettingsNotifier;
class ClipboardStateNotifier;
class ClipboardTabViewModel;
class FavoritesNotifier;
class NearbyDevicesNotifier;
class SendSessionsNotifier;
class TransferProgressNotifier;
class TimeSource;
class ClipboardCardModel;
class ClipboardImageCropper;
class ClipboardAccess;
class LicensesModel;
class SelectKeyActivation;
class FocusScroll;
class NetworkLogNotifier;
class NetworkNotifier;
class PreferencesStore;
class ClipboardHistoryNotifier;
class NearbyDevicesMulticast;
class DevicesTabModel;
class DiscoveryController;
class HistoryTabModel;
class ShareService;
enum class DeviceType;
class HiddenWindowRelease;
class HomePageController;
class HomePlaceholderModel;
class PairingScreens;
class RootAppController;
class SecurityContextNotifier;
class ShellBridge;
class SystemClipboard;
class ServerNotifier;
class TranslationProvider;
class WelcomeFlow;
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
    // The clipboard tab: the nearby devices, the favourites, the transfers and the clipboard; no
    // clipboard tab view model unless all are given.
    struct ClipboardTabState {
        NearbyDevicesNotifier* nearbyDevices = nullptr;
        FavoritesNotifier* favorites = nullptr;
        SendSessionsNotifier* sendSessions = nullptr;
        TransferProgressNotifier* transferProgress = nullptr;
        ClipboardStateNotifier* clipboard = nullptr;
        TimeSource* time = nullptr;
    } clipboardTab;
    // The clipboard card: no card model without all three.
    ClipboardStateNotifier* clipboardState = nullptr;
    SystemClipboard* systemClipboard = nullptr;
    ShellBridge* shellBridge = nullptr;
    // Crops the clipboard's image for the card's Crop; no crop without it.
    ClipboardImageCropper* imageCropper = nullptr;
    // The desktop's file dialog for the card's "add an image".
    std::function<QCoro::Task<std::optional<QString>>()> pickImageFile;
    // The preferences: the welcome pages' stored "welcome_completed" (none: the home page shows at
    // once) and the store the diagnostics page resets.
    PreferencesStore* store = nullptr;
    // The tray rebuilt after a language change (none: no tray).
    std::function<void()> initTray;
    // The diagnostics page's state: its log, addresses, the clipboard it copies to and the command
    // line; no diagnostics page without them (and the store).
    NetworkLogNotifier* networkLog = nullptr;
    NetworkNotifier* networkState = nullptr;
    ClipboardAccess* clipboard = nullptr;
    QStringList launchArguments;

    // The history tab: its entries, the favourites' names, the folder of its files, this device's
    // type, copying an entry back to the clipboard and the platform's sharing. No tab model
    // without the first three.
    ClipboardHistoryNotifier* history = nullptr;
    FavoritesNotifier* favorites = nullptr;
    std::optional<DeviceType> ownDeviceType;
    std::function<QCoro::Task<>(ClipboardEntry, ScreenRef, QString)> copyHistoryEntry;
    std::shared_ptr<ShareService> share;

    // The settings page: whether the history is empty, what a server restart resets, the clock of
    // its delays, and what lies beyond the window (the desktop's autostart entry, the save-file
    // dialog...). The window fills the services it can do itself. The history is the history tab's.
    NearbyDevicesNotifier* nearbyDevices = nullptr;
    NearbyDevicesMulticast* nearbyMulticast = nullptr;
    TimeSource* time = nullptr;
    SettingsPageModel::Services settingsServices;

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
    SettingsPageModel* settingsModel() { return m_settingsModel.get(); }
    TranslationProvider& translations() { return *m_translations; }
    // The clipboard card's model; null where the window has no clipboard to show.
    ClipboardCardModel* clipboardCard() { return m_clipboardCard.get(); }
    // The clipboard tab's view model; null where the window has no discovery to drive.
    ClipboardTabViewModel* clipboardTab() { return m_clipboardTab.get(); }
    WelcomeFlow& welcome() { return *m_welcome; }
    // Gives back the drawing resources while the window is hidden.
    HiddenWindowRelease& hiddenRelease() { return *m_hiddenRelease; }

    // Pushes the diagnostics page (network log and device information) through the navigator, with a
    // model of its own that lives until the page closes; completes once it is closed. Nothing opens
    // where the window was built without the diagnostics page's state.
    QCoro::Task<> openDiagnostics();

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
    std::unique_ptr<ClipboardTabViewModel> m_clipboardTab;
    std::unique_ptr<ClipboardCardModel> m_clipboardCard;
    std::unique_ptr<WelcomeFlow> m_welcome;
    // The history tab's model and the sharing it uses.
    std::shared_ptr<ShareService> m_share;
    std::unique_ptr<HistoryTabModel> m_historyModel;

    std::unique_ptr<SettingsPageModel> m_settingsModel;

    // The pairing screens and the devices tab's model (null without favourites).
    std::unique_ptr<PairingScreens> m_pairing;
    std::unique_ptr<DevicesTabModel> m_devicesTab;
    // The tabs' view models by tab name ("clipboard", "history", "devices", "settings", "about"),
    // handed to the home page and to the standalone settings and about pages.
    QVariantMap m_tabModels;
    // About and licences (the about tab's model is also in m_tabModels); the diagnostics page's state.
    std::unique_ptr<AboutPageModel> m_about;
    std::unique_ptr<LicensesModel> m_licenses;
    WindowDependencies m_deps;
    // Made last and destroyed first: the QML objects use everything above.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
    std::unique_ptr<HiddenWindowRelease> m_hiddenRelease;
    std::unique_ptr<SelectKeyActivation> m_selectKeys;
    std::unique_ptr<FocusScroll> m_focusScroll;
};

} // namespace loomtide
