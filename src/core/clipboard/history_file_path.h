#pragma once

#include <QString>
#include <optional>

namespace loomtide {

// History entries name their files relative to the history folder, and those names come from peers
// and from an editable preferences file. These resolve a name to a full path only when it stays
// inside the folder, symbolic links followed.

// The full path, or none when the name is empty, absolute, or leads outside the folder.
std::optional<QString> historyFilePath(const QString& historyDir, const QString& relativePath);

// The full path; throws Error naming the file when it leads outside the folder.
QString requireHistoryFilePath(const QString& historyDir, const QString& relativePath);

} // namespace loomtide
