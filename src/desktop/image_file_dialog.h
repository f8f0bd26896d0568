#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace loomtide {

// The desktop's file dialog for one image file to put on the clipboard: its path, or none when the
// user cancels.
QCoro::Task<std::optional<QString>> pickImageFile();

} // namespace loomtide
