#include "app/window_wiring.h"

#include "app/state_container.h"
#include "core/clipboard/clipboard_entry_copier.h"
#include "core/clipboard/clipboard_history_notifier.h"
#include "core/security/security_context_notifier.h"
#include "core/store/app_settings_notifier.h"
#include "desktop/image_file_dialog.h"
#include "desktop/platform/portal_email_share.h"
#include "network/pairing/favorites_notifier.h"
#include "network/server/server_notifier.h"
#include "ui/app/main_window.h"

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
    deps.clipboardTab = {&container.nearbyDevices(), &container.favorites(),     &container.sendSessions(),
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
    auto window = std::make_unique<MainWindow>(std::move(deps), ui);
    window->load();
    *parentWindow = window->window();
    return window;
}

} // namespace loomtide
