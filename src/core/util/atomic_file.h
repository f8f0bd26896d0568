#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace loomtide {

struct AtomicWriteOptions {
    // Set on the temporary file before its first byte.
    std::optional<QFileDevice::Permissions> permissions;
    // Straight onto the file itself where no temporary file can be made beside it.
    bool directWriteFallback = false;
    // Runs after every byte is on disk and before the new file takes the name; a throw there
    // stands for a crash mid-write.
    std::function<void()> beforeCommit;
};

// Replaces the file at path with bytes through a temporary file beside it. Every byte and the sync
// to disk are checked before the rename, so a full disk never leaves a short file in place of the
// old one. Throws Error with the system's reason ("No space left on device"); the old file is then
// as it was and the temporary file is gone.
void writeFileAtomically(const QString& path, const QByteArray& bytes, const AtomicWriteOptions& options = {});
// The same with the file's bytes given in parts, written one after another as they are (no copy
// of the whole is made).
void writeFileAtomically(const QString& path, const std::vector<QByteArrayView>& parts,
                         const AtomicWriteOptions& options = {});

} // namespace loomtide
