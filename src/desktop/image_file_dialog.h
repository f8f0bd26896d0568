#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWindow;

namespace loomtide {

// The desktop's file dialog for one image file to put on the clipboard, opened over parent (its
// transient parent: placed over the window and kept above it): its path, or none when the user
// cancels.
QCoro::Task<std::optional<QString>> pickImageFile(QWindow* parent);

} // namespace loomtide
