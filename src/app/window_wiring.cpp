#include "app/window_wiring.h"

#include "app/state_container.h"
#include "core/clipboard/clipboard_entry_copier.h"
#include "core/clipboard/clipboard_history_notifier.h"
#include "core/security/security_context_notifier.h"
#include "core/store/app_settings_notifier.h"
#include "desktop/image_file_dialog.h"
#include "desktop/platform/portal_email_share.h"
#include "desktop/save_file_dialog.h"
#include "network/discovery/discovery_client.h"
#include "network/discovery/discovery_controller.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/discovery/network_notifier.h"
#include "network/discovery/own_device.h"
#include "network/pairing/favorites_notifier.h"
#include "network/send/send_sessions_notifier.h"
#include "network/server/server_notifier.h"
#include "ui/app/main_window.h"

#include "desktop/platform/auto_start_helper.h"
#include "desktop/platform/firewall_rules.h"
#include "network/discovery/nearby_devices_multicast.h"
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QWindow>

#include <QtQml/qqmlextensionplugin.h>

// The window's QML module is a static plugin: every program that shows the window links it here.
Q_IMPORT_QML_PLUGIN(LoomtidePlugin)

namespace loomtide {

std::unique_ptr<MainWindow> createMainWindow(StateContainer& container, WindowUiServices& ui,
                                             ThemeBrightness platformBrightness, std::function<void()> initTray)
{
    WindowDependencies deps{container.settings(), container.server(), container.securityContext(),
                            container.systemColors(), platformBrightness};
    deps.discovery = &container.discoveryController();
    // The clipboard tab's state.
    deps.clipboardTab = {&container.nearbyDevices(),    &container.favorites(),      &container.sendSessions(),
                         &container.transferProgress(), &container.clipboardState(), &container.time()};
    // The clipboard card's operations and the desktop's image file dialog.
    deps.clipboardState = &container.clipboardState();
    deps.systemClipboard = &container.systemClipboard();
    deps.shellBridge = &container.shellBridge();
    deps.pickImageFile = [] { return pickImageFile(); };
    deps.imageCropper = &container.imageCropper();
    // The welcome pages and the diagnostics page: the preferences, and the tray rebuilt after a
    // language change.
    deps.store = &container.persistence();
    deps.initTray = std::move(initTray);
    // The diagnostics page.
    deps.networkLog = &container.networkLog();
    deps.networkState = &container.networkState();
    deps.clipboard = &container.clipboard();
    deps.launchArguments = container.launchArguments();

    // The history tab; sharing opens the desktop's mail composer through its portal, placed over
    // the window where the window system lets the portal know it.
    deps.history = &container.history();
    deps.favorites = &container.favorites();
    deps.ownDeviceType = container.localDeviceInfo().deviceType;
    ClipboardEntryCopier* copier = &container.entryCopier();
    deps.copyHistoryEntry = [copier](ClipboardEntry entry, ScreenRef context, QString text) {
        return copier->copyEntryToClipboard(std::move(entry), context, std::move(text));
    };
    auto parentWindow = std::make_shared<QPointer<QWindow>>();
    deps.share = std::make_shared<PortalEmailShare>(QDBusConnection::sessionBus(), [parentWindow]() -> QString {
        QWindow* window = parentWindow->data();
        if (!window || QGuiApplication::platformName() != QLatin1String("xcb")) return QString();
        return QStringLiteral("x11:") + QString::number(window->winId(), 16);
    });

    // The settings page: its state, and the desktop's autostart entry, save-file dialog, firewall
    // rules and tray.
    deps.nearbyDevices = &container.nearbyDevices();
    deps.nearbyMulticast = &container.nearbyMulticast();
    deps.time = &container.time();
    deps.settingsServices.setAutostartEntry = [](bool enabled) -> QCoro::Task<bool> {
        XdgAutoStartHelper helper;
        const bool applied = co_await helper.setEnabled(enabled);
        co_return applied;
    };
    deps.settingsServices.addFirewallRules = [](QString portText, QString groupText) -> QCoro::Task<> {
        QCoro::Task<> rules = addFirewallRules(std::move(portText), std::move(groupText));
        co_await std::move(rules);
    };
    if (deps.initTray) {
        deps.settingsServices.rebuildTray = [initTray = deps.initTray]() -> QCoro::Task<> {
            initTray();
            co_return;
        };
    }
    deps.settingsServices.askSavePath = [parentWindow](QString suggestedName) {
        return askSaveFilePath(parentWindow->data(), std::move(suggestedName));
    };

    // Pairing and the devices tab.
    StateContainer* state = &container;
    deps.pairing.favorites = &container.favorites();
    deps.pairing.nearbyDevices = [state] { return state->nearbyDevices().state(); };
    deps.pairing.nearbyDevicesSource = &container.nearbyDevices();
    deps.pairing.smartScan = [state](bool force) { return state->discoveryController().smartScan(false, force); };
    deps.pairing.requestInfo = [state](QString host, int port) {
        return state->discoveryClient().requestInfo(true, std::move(host), port);
    };
    deps.pairing.pair = [state](Device device, bool confirm) {
        return state->sendSessions().pair(std::move(device), confirm);
    };
    deps.pairing.answerPairing = [state](bool approve) { state->server().answerPairing(approve); };
    deps.pairing.port = [state] { return state->settings().state().port; };
    deps.ownDevice = [state] {
        return ownDevice(state->networkState().state(), state->server().state(),
                         state->securityContext().state().certificateHash, state->localDeviceInfo());
    };
    deps.ownDeviceSources = {&container.networkState(), &container.server()};
    deps.clearNearbyDevices = [state] { state->nearbyDevices().clearDevices(); };
    auto window = std::make_unique<MainWindow>(std::move(deps), ui);
    window->load();
    *parentWindow = window->window();
    return window;
}

} // namespace loomtide
