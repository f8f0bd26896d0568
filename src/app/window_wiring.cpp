/*
 * Builds the main window from the container's services and adds the desktop actions that need
 * platform code. The services go into one dependency struct, the desktop callbacks are attached to
 * it, and the struct is then moved into the window. Some callbacks need the native window, which
 * is only assigned after loading, so they share a pointer that is filled in last.
 */
#include "app/window_wiring.h"

#include "app/state_container.h"
#include "desktop/image_file_dialog.h"
#include "desktop/platform/auto_start_helper.h"
#include "desktop/platform/firewall_rules.h"
#include "desktop/platform/portal_email_share.h"
#include "desktop/save_file_dialog.h"
#include "ui/app/main_window.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QWindow>

#include <QtQml/qqmlextensionplugin.h>

// The window's QML module is a static plugin: every program that shows the window links it here.
Q_IMPORT_QML_PLUGIN(LoomtidePlugin)

namespace loomtide {

// The container must have been built with preferences, a clipboard and system colours, since the
// accessors used here fail without them.
std::unique_ptr<MainWindow> createMainWindow(StateContainer& container, WindowUiServices& ui,
                                             ThemeBrightness platformBrightness, std::function<void()> initTray)
{
    // Designated initialisers must follow the order in which the fields are declared, so a new
    // dependency goes in at its declared position.
    WindowDependencies deps{
        .settings = container.settings(),
        .server = container.server(),
        .securityContext = container.securityContext(),
        .networkState = container.networkState(),
        .discovery = container.discoveryController(),
        .discoveryClient = container.discoveryClient(),
        .nearbyDevices = container.nearbyDevices(),
        .nearbyMulticast = container.nearbyMulticast(),
        .favorites = container.favorites(),
        .sendSessions = container.sendSessions(),
        .transferProgress = container.transferProgress(),
        .clipboardState = container.clipboardState(),
        .systemClipboard = container.systemClipboard(),
        .clipboardAccess = container.clipboard(),
        .shellBridge = container.shellBridge(),
        .history = container.history(),
        .entryCopier = container.entryCopier(),
        .networkLog = container.networkLog(),
        .store = container.persistence(),
        .time = container.time(),
        .imageCropper = &container.imageCropper(),
        .systemColors = container.systemColors(),
        .platformBrightness = platformBrightness,
        .launchArguments = container.launchArguments(),
        .localDevice = container.localDeviceInfo(),
    };

    // The desktop: its file dialogs, the autostart entry, the firewall rules, the tray, and sharing
    // through the mail composer's portal, placed over the window where the window system lets the
    // portal know it.
    auto parentWindow = std::make_shared<QPointer<QWindow>>();
    // The window is looked up when the dialog opens, not when the callback is made. The shared
    // QPointer is null until the window is loaded and becomes null again once it is destroyed, so
    // the callback never holds a dangling window.
    deps.desktop.pickImageFile = [parentWindow] { return pickImageFile(parentWindow->data()); };
    deps.desktop.askSavePath = [parentWindow](QString suggestedName) {
        return askSaveFilePath(parentWindow->data(), std::move(suggestedName));
    };
    deps.desktop.setAutostartEntry = [](bool enabled) -> QCoro::Task<bool> {
        // The helper lives in the coroutine's frame, so it outlasts the suspension at co_await.
        XdgAutoStartHelper helper;
        const bool applied = co_await helper.setEnabled(enabled);
        co_return applied;
    };
    deps.desktop.addFirewallRules = [](QString portText, QString groupText) -> QCoro::Task<> {
        QCoro::Task<> rules = addFirewallRules(std::move(portText), std::move(groupText));
        co_await std::move(rules);
    };
    deps.desktop.initTray = std::move(initTray);
    // The handle is computed on request. For an X11 window it is "x11:" and the id in hexadecimal:
    // 44040195 becomes "x11:2a00003". On other platforms, or with no window, it is empty, which
    // the portal takes as no parent.
    deps.desktop.share = std::make_shared<PortalEmailShare>(QDBusConnection::sessionBus(), [parentWindow]() -> QString {
        QWindow* window = parentWindow->data();
        if (!window || QGuiApplication::platformName() != QLatin1String("xcb")) return QString();
        return QStringLiteral("x11:") + QString::number(window->winId(), 16);
    });

    // All callbacks must be attached by now, because deps is moved from here and must not be used
    // afterwards.
    auto window = std::make_unique<MainWindow>(std::move(deps), ui);
    // The shared pointer is filled only after this call, so a desktop callback run during loading
    // would see no parent window.
    window->load();
    *parentWindow = window->window();
    return window;
}

} // namespace loomtide
