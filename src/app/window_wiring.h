#pragma once

#include "core/util/ui_services.h"

#include <memory>

namespace loomtide {

class MainWindow;
class StateContainer;
class WindowUiServices;

// The main window over the container, loaded and not shown yet; throws when it cannot be created.
std::unique_ptr<MainWindow> createMainWindow(StateContainer& container, WindowUiServices& ui,
                                             ThemeBrightness platformBrightness);

} // namespace loomtide
