#pragma once

#include <memory>

namespace loomtide {

class ClipboardCardModel;
class ClipboardTabViewModel;
class HomePageController;
class WindowUiServices;
struct WindowDependencies;

// The clipboard tab's view model and the clipboard card it shows.
struct ClipboardModels {
    std::unique_ptr<ClipboardTabViewModel> tab;
    std::unique_ptr<ClipboardCardModel> card;
};

// The tab keeps the crop flow's busy mark; the home page's floating button on this tab opens the
// card's options sheet. The window services' busy marker stays set until the window clears it.
ClipboardModels makeClipboardModels(const WindowDependencies& deps, WindowUiServices& ui, HomePageController& home);

} // namespace loomtide
