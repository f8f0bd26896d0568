#pragma once

#include "core/util/time_source.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace loomtide {

// Writes a streamed body to a file: small chunks are gathered to about 1 MiB (or 250 ms) before
// they are written, so memory stays bounded while the disk sees few large writes.
class FileSaver {
public:
    // The next chunk of the body; empty once it ended.
    using ReadChunk = std::function<QCoro::Task<QByteArray>()>;

    // Small chunks are gathered up to this many bytes.
    static constexpr qint64 kGatherBytes = 1024 * 1024;
    // Progress, and the write of a half-gathered buffer, at most this often.
    static constexpr Millis kProgressInterval{250};
    // Flushed to disk after every this many bytes.
    static constexpr qint64 kFlushBytes = 64 * 1024 * 1024;

    explicit FileSaver(TimeSource& time) : m_time(time) {}

    // Saves the stream to path (created or truncated) and gives the number of bytes written. Fails
    // with SaveCanceledException once isCancelled says so (checked around each write), and with a
    // size mismatch as soon as more than maxBytes arrived. On any failure the file is deleted.
    QCoro::Task<qint64> saveStream(QString path, std::function<bool()> isCancelled,
                                   std::function<void(qint64)> onProgress, ReadChunk stream,
                                   std::optional<qint64> maxBytes = std::nullopt);

private:
    TimeSource& m_time;
};

} // namespace loomtide
