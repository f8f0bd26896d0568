#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWindow;

namespace loomtide {

// The desktop's save-file dialog, offering suggestedName and no type filter, opened over parent
// (its transient parent: placed over the window and kept above it): the chosen path, or none when
// the user cancels. Replacing an existing file is confirmed in the dialog.
QCoro::Task<std::optional<QString>> askSaveFilePath(QWindow* parent, QString suggestedName);

} // namespace loomtide
