#pragma once

#include <QCoro/QCoroTask>

class QWindow;

namespace loomtide {

class ShellBridge;

// Brings the window back: restored when minimised, shown activated, raised, keyboard focus.
void showAndFocusWindow(QWindow& window);

void hideWindow(QWindow& window);

// Visible, not minimised and in front; where the platform cannot tell which window is in front,
// the window's focus decides.
QCoro::Task<bool> isWindowInFront(QWindow& window, ShellBridge& shell);

// The window at start: shown, or left hidden behind the tray icon for a "/startup" start. Where no
// tray host runs nothing could bring a hidden window back, so it starts minimised instead.
void showAtStart(QWindow& window, bool startHidden, bool trayAvailable);

} // namespace loomtide
