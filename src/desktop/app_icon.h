#pragma once

#include <QIcon>

namespace loomtide {

// The application's icon at every size it is rendered in, for the window and the task bar.
QIcon applicationIcon();

} // namespace loomtide
