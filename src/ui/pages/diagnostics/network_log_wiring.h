#pragma once

#include <QCoro/QCoroTask>

class QWindow;

namespace loomtide {

class WindowUiServices;
struct WindowDependencies;

// Pushes the network log page (the log and this device's information) with a model of its own that
// lives until the page closes; completes once it is closed. The window is the one it describes.
QCoro::Task<> openNetworkLogPage(const WindowDependencies& deps, WindowUiServices& ui, QWindow* window);

} // namespace loomtide
