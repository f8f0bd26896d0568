#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace loomtide {

class RootAppController;
class SettingsPageModel;
class WindowUiServices;
struct WindowDependencies;

// The settings page's model, shared by the settings tab and the standalone settings page: its
// dialogs open on the window's navigator, the accent colour previews on the window's root, and
// the network log page opens through openNetworkLog.
std::unique_ptr<SettingsPageModel> makeSettingsPageModel(const WindowDependencies& deps, WindowUiServices& ui,
                                                         RootAppController& root,
                                                         std::function<QCoro::Task<>()> openNetworkLog);

} // namespace loomtide
