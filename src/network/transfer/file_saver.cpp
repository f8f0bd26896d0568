/*
 * Copies a body into a file chunk by chunk and removes the file if that fails. Small chunks
 * collect in a buffer and large ones pass straight through, both by way of writeOut, which checks
 * for cancellation, reports progress and flushes. Failures are caught into one exception_ptr, so a
 * single cleanup path serves them all before the rethrow.
 */
#include "network/transfer/file_saver.h"

#include "core/util/log.h"
#include "network/transfer/transfer_errors.h"

#include <QFile>
#include <exception>

namespace loomtide {

namespace {

const Logger& saverLog()
{
    static const Logger logger(QStringLiteral("FileSaver"));
    return logger;
}

TransferException sizeMismatch(qint64 expected, qint64 received)
{
    return TransferException(QStringLiteral("SIZE_MISMATCH"),
                             QStringLiteral("Size mismatch: expected %1, got %2").arg(expected).arg(received));
}

} // namespace

QCoro::Task<qint64> FileSaver::saveStream(QString path, std::function<bool()> isCancelled,
                                          std::function<void(qint64)> onProgress, ReadChunk stream,
                                          std::optional<qint64> maxBytes)
{
    QFile file(path);
    qint64 written = 0;
    qint64 lastFlush = 0;
    qint64 received = 0;
    // Shared by progress and gathering, and reset only when writeOut reports progress.
    Millis stopwatch = m_time.now();
    QByteArray buffer;

    auto writeOut = [&](const QByteArray& block) {
        if (isCancelled()) throw SaveCanceledException();
        // Qt gives no reason for a short write; the write of the rest fails with the system's.
        for (qint64 done = 0; done < block.size();) {
            const qint64 count = file.write(block.constData() + done, block.size() - done);
            // Zero counts as failure too, as the loop would otherwise never advance.
            if (count <= 0) throw Error(file.errorString());
            done += count;
        }
        written += block.size();
        if (isCancelled()) throw SaveCanceledException();
        if (m_time.now() - stopwatch > kProgressInterval - Millis(1)) {
            stopwatch = m_time.now();
            onProgress(written);
        }
        // Counted from the last flush, not in fixed multiples: one 100 MiB block flushes once, and
        // the next flush is due at 164 MiB.
        if (written >= lastFlush + kFlushBytes) {
            if (!file.flush()) throw Error(file.errorString());
            lastFlush = written;
        }
    };

    std::exception_ptr failure;
    try {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw Error(file.errorString());
        while (true) {
            const QByteArray chunk = co_await stream();
            if (chunk.isEmpty()) break;
            received += chunk.size();
            // A body longer than announced is not written out to the end.
            if (maxBytes && received > *maxBytes) throw sizeMismatch(*maxBytes, received);
            if (chunk.size() < kGatherBytes) {
                buffer += chunk;
                // Two chunks of 600 KiB make 1200 KiB, over the 1024 limit, and go out as one
                // write. The time is tested only when a chunk arrives.
                if (buffer.size() >= kGatherBytes || m_time.now() - stopwatch >= kProgressInterval) {
                    writeOut(buffer);
                    buffer.clear();
                }
            } else {
                // Earlier bytes must go out first to keep the body's order.
                if (!buffer.isEmpty()) {
                    writeOut(buffer);
                    buffer.clear();
                }
                writeOut(chunk);
            }
        }
        if (!buffer.isEmpty()) {
            writeOut(buffer);
            buffer.clear();
        }
        // Flushed explicitly because close() returns no result to check.
        if (!file.flush()) throw Error(file.errorString());
        file.close();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Closed before removal, since Windows may refuse to delete an open file. A failed removal
        // is only logged, so the caller gets the original error.
        file.close();
        QFile doomed(path);
        if (doomed.exists() && !doomed.remove())
            saverLog().warning(QStringLiteral("Could not delete file"), doomed.errorString());
        std::rethrow_exception(failure);
    }
    // Reports the total even when the last write fell within the interval.
    onProgress(written);
    co_return written;
}

} // namespace loomtide
