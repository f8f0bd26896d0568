/*
 * Mounts a small tmpfs in the mount namespace of a child process and reaches it through that
 * process's root under /proc. The constructor sets m_root only after the child reports that the
 * mount worked, so an empty m_root means it is not ready. The mount lasts as long as the child,
 * which the destructor kills and which otherwise ends after its 600-second sleep.
 */
#include "full_filesystem.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace loomtide::test {

namespace {
const QString kFiller = QStringLiteral(".filler");

bool runs(const QStringList& command)
{
    QProcess process;
    process.start(command.first(), command.mid(1));
    return process.waitForFinished(10'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
} // namespace

QString FullFilesystem::unavailableReason()
{
    if (::geteuid() != 0) return QStringLiteral("needs root to mount a tmpfs");
    if (!runs({QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("true")}))
        return QStringLiteral("cannot create a mount namespace (unshare -m failed)");
    return {};
}

FullFilesystem::FullFilesystem(qint64 sizeBytes)
{
    if (!m_mountPoint.isValid() || !unavailableReason().isEmpty()) return;
    m_holder = std::make_unique<QProcess>();
    // sh -c passes the mount point as $0. unshare, sh and sleep replace one another by exec, so
    // processId() stays the process that holds the mount.
    const QString script = QStringLiteral("mount -t tmpfs -o size=%1,mode=0755 loomtide-full \"$0\" && echo ready "
                                          "&& exec sleep 600")
                               .arg(sizeBytes);
    m_holder->start(QStringLiteral("unshare"),
                    {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                     QStringLiteral("sh"), QStringLiteral("-c"), script, m_mountPoint.path()});
    if (!m_holder->waitForStarted(5000)) return;
    while (!m_holder->canReadLine())
        if (!m_holder->waitForReadyRead(10'000)) return;
    if (m_holder->readLine().trimmed() != "ready") return;
    m_root = QStringLiteral("/proc/%1/root%2").arg(m_holder->processId()).arg(m_mountPoint.path());
}

FullFilesystem::~FullFilesystem()
{
    if (m_holder) {
        m_holder->kill();
        m_holder->waitForFinished(3000);
    }
}

qint64 FullFilesystem::available() const
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(m_root).constData(), &info) != 0) return -1;
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

bool FullFilesystem::fill(qint64 leaveFree)
{
    if (!isReady()) return false;
    const QByteArray path = QFile::encodeName(filePath(kFiller));
    // O_APPEND lets a second fill() go on from the end of an existing filler.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const QByteArray block(4096, 'f');
    for (;;) {
        const ssize_t written = ::write(fd, block.constData(), static_cast<size_t>(block.size()));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
    }
    bool ok = errno == ENOSPC;
    if (ok && leaveFree > 0) {
        const off_t size = ::lseek(fd, 0, SEEK_END);
        // Rounds up to whole pages: a leaveFree of 5000 gives 2 pages, so 8192 bytes are cut from
        // the filler's end.
        const off_t pages = (leaveFree + 4095) / 4096;
        ok = size >= pages * 4096 && ::ftruncate(fd, size - pages * 4096) == 0;
    }
    ::close(fd);
    return ok;
}

void FullFilesystem::drain()
{
    QFile::remove(filePath(kFiller));
}

} // namespace loomtide::test
