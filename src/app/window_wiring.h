#pragma once

#include "core/util/ui_services.h"

#include <functional>
#include <memory>

namespace loomtide {

class MainWindow;
class StateContainer;
class WindowUiServices;

// The main window over the container, loaded and not shown yet; throws when it cannot be created.
// initTray rebuilds the tray after a language change (none: no tray).
std::unique_ptr<MainWindow> createMainWindow(StateContainer& container, WindowUiServices& ui,
                                             ThemeBrightness platformBrightness, std::function<void()> initTray = {});

} // namespace loomtide
