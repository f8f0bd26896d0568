#include "core/util/atomic_file.h"

#include "core/util/error.h"

#include <QSaveFile>
#include <cerrno>
#include <climits>
#include <sys/uio.h>
#include <unistd.h>

namespace loomtide {

namespace {

QString systemReason(int code)
{
    return qt_error_string(code);
}

} // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes, const AtomicWriteOptions& options)
{
    writeFileAtomically(path, std::vector<QByteArrayView>{QByteArrayView(bytes)}, options);
}

void writeFileAtomically(const QString& path, const std::vector<QByteArrayView>& parts,
                         const AtomicWriteOptions& options)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(options.directWriteFallback);
    // Unbuffered: Qt keeps small writes in a buffer and its commit() drops the error of flushing it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) throw Error(file.errorString());
    const auto fail = [&file](const QString& reason) {
        file.cancelWriting();
        throw Error(reason);
    };
    if (options.permissions && !file.setPermissions(*options.permissions)) fail(file.errorString());

    // Written here rather than through QFile: Qt reports a short write without any reason.
    const int fd = file.handle();
    if (fd < 0) fail(QStringLiteral("No file handle"));
    // The part being written and how much of it is on its way already.
    std::size_t part = 0;
    qsizetype done = 0;
    std::vector<iovec> batch;
    for (;;) {
        while (part < parts.size() && done == parts[part].size()) {
            ++part;
            done = 0;
        }
        if (part == parts.size()) break;
        batch.clear();
        for (std::size_t i = part; i < parts.size() && batch.size() < IOV_MAX; ++i) {
            const qsizetype from = i == part ? done : 0;
            if (parts[i].size() > from)
                batch.push_back(
                    iovec{const_cast<char*>(parts[i].data() + from), static_cast<size_t>(parts[i].size() - from)});
        }
        const ssize_t written = ::writev(fd, batch.data(), static_cast<int>(batch.size()));
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(systemReason(errno));
        }
        if (written == 0) fail(systemReason(EIO));
        // A short write goes on from the first byte not written.
        for (qsizetype left = written; left > 0;) {
            const qsizetype rest = parts[part].size() - done;
            if (left < rest) {
                done += left;
                break;
            }
            left -= rest;
            ++part;
            done = 0;
        }
    }
    // Some file systems only find out at the sync that the blocks cannot be stored; QSaveFile
    // ignores its own sync's result. EINVAL: a file that cannot be synced at all.
    if (::fsync(fd) != 0 && errno != EINVAL) fail(systemReason(errno));

    if (options.beforeCommit) {
        try {
            options.beforeCommit();
        } catch (...) {
            file.cancelWriting();
            throw;
        }
    }
    if (!file.commit()) throw Error(file.errorString());
}

} // namespace loomtide
