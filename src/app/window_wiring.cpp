#include "app/window_wiring.h"

#include "app/state_container.h"
#include "core/security/security_context_notifier.h"
#include "core/store/app_settings_notifier.h"
#include "desktop/platform/auto_start_helper.h"
#include "network/discovery/nearby_devices_multicast.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/server/server_notifier.h"
#include "ui/app/main_window.h"

#include <QFileDialog>
#include <QtQml/qqmlextensionplugin.h>

// The window's QML module is a static plugin: every program that shows the window links it here.
Q_IMPORT_QML_PLUGIN(LoomtidePlugin)

namespace loomtide {

std::unique_ptr<MainWindow> createMainWindow(StateContainer& container, WindowUiServices& ui,
                                             ThemeBrightness platformBrightness)
{
    WindowDependencies deps{container.settings(), container.server(), container.securityContext(),
                            container.systemColors(), platformBrightness};
    deps.discovery = &container.discoveryController();
    // The settings page: its state, and the autostart entry and save-file dialog of the desktop.
    deps.history = &container.history();
    deps.nearbyDevices = &container.nearbyDevices();
    deps.nearbyMulticast = &container.nearbyMulticast();
    deps.time = &container.time();
    deps.settingsServices.setAutostartEntry = [](bool enabled) -> QCoro::Task<bool> {
        XdgAutoStartHelper helper;
        const bool applied = co_await helper.setEnabled(enabled);
        co_return applied;
    };
    deps.settingsServices.askSavePath = [](QString suggestedName) -> QCoro::Task<std::optional<QString>> {
        const QString path = QFileDialog::getSaveFileName(nullptr, QString(), suggestedName);
        co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    };
    auto window = std::make_unique<MainWindow>(std::move(deps), ui);
    window->load();
    return window;
}

} // namespace loomtide
