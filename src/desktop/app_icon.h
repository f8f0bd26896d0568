#pragma once

#include <QIcon>

class QWindow;

namespace loomtide {

// The application's icon at every size it is rendered in, for the window and the task bar.
QIcon applicationIcon();

// Gives the window, and every window the application opens later (its file dialogs), the
// application's icon: the task bar and the window switcher show it.
void applyApplicationIcon(QWindow& window);

} // namespace loomtide
