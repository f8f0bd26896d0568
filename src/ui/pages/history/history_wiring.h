#pragma once

#include <memory>

namespace loomtide {

class HistoryTabModel;
class HomePageController;
class WindowUiServices;
struct WindowDependencies;

// The history tab's model. The home page follows its selection mode, and the floating button on
// this tab clears the history of the chosen device (or all of it).
std::unique_ptr<HistoryTabModel> makeHistoryTabModel(const WindowDependencies& deps, WindowUiServices& ui,
                                                     HomePageController& home);

} // namespace loomtide
