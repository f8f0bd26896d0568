#include "core/util/atomic_file.h"

#include "core/util/error.h"

#include <QSaveFile>
#include <cerrno>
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
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(systemReason(errno));
        }
        if (written == 0) fail(systemReason(EIO));
        at += written;
        left -= written;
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
