#pragma once

#include "ui/pages/home/home_page_controller.h"

#include <functional>
#include <memory>

namespace loomtide {

class HomePageModel;
class WindowModels;
class WindowUiServices;
struct WindowDependencies;

// This device as the home page knows it, following the server and the settings.
std::unique_ptr<HomePageModel> makeHomePageModel(const WindowDependencies& deps);

// The home page's controller. Its tab and the window services' home tab are one; settings and
// about open as standalone pages over it with the models of their tabs (read when they open).
std::unique_ptr<HomePageController> makeHomePageController(const WindowDependencies& deps, WindowUiServices& ui,
                                                           const WindowModels& models,
                                                           std::function<double()> devicePixelRatio);

} // namespace loomtide
