#include "app/window_wiring.h"

#include "app/state_container.h"
#include "core/security/security_context_notifier.h"
#include "core/store/app_settings_notifier.h"
#include "network/server/server_notifier.h"
#include "ui/app/main_window.h"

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
    // The diagnostics page.
    deps.networkLog = &container.networkLog();
    deps.networkState = &container.networkState();
    deps.store = &container.persistence();
    deps.clipboard = &container.clipboard();
    deps.launchArguments = container.launchArguments();
    auto window = std::make_unique<MainWindow>(std::move(deps), ui);
    window->load();
    return window;
}

} // namespace loomtide
