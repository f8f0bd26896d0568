/*
 * Gives tests a private network namespace, kept open by a sleeping child process. Commands run
 * inside it through nsenter, while the calling thread can move in and out with enter and leave.
 * Creating one requires the test environment variable, working unshare rights and iproute2, which
 * unavailableReason checks in that order.
 */
#include "scratch_namespace.h"

#include <QFile>
#include <QThread>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace loomtide::test {

namespace {
// Two namespace files with the same inode refer to the same namespace. A failed lookup gives 0.
ino_t namespaceInode(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_ino;
}
} // namespace

// The command needs at least the program name. Standard error is merged into the output, and -1
// stands for a program that didn't start or crashed.
int runHere(const QStringList& command, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    if (!process.waitForStarted(5000)) return -1;
    process.waitForFinished(20000);
    if (output) *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString ScratchNamespace::unavailableReason()
{
    if (!qEnvironmentVariableIsSet("LOOMTIDE_IN_TEST_NAMESPACE"))
        return QStringLiteral("runs only inside the test namespace of scripts/test");
    if (runHere({QStringLiteral("unshare"), QStringLiteral("-n"), QStringLiteral("true")}) != 0)
        return QStringLiteral("cannot create a network namespace (unshare -n failed)");
    if (runHere({QStringLiteral("ip"), QStringLiteral("-V")}) != 0) return QStringLiteral("iproute2 is missing");
    return {};
}

ScratchNamespace::ScratchNamespace()
{
    // Each early return leaves the descriptors unopened, so enter and leave then do nothing.
    if (!unavailableReason().isEmpty()) return;
    m_holder = std::make_unique<QProcess>();
    m_holder->start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("sleep"), QStringLiteral("600")});
    if (!m_holder->waitForStarted(5000)) return;
    const QString own = QStringLiteral("/proc/thread-self/ns/net");
    // unshare replaces itself with sleep, so this process id stays valid for the whole life of the
    // holder.
    const QString theirs = QStringLiteral("/proc/%1/ns/net").arg(m_holder->processId());
    // unshare switches namespace just before it runs sleep.
    for (int i = 0; i < 500 && namespaceInode(theirs) == namespaceInode(own); ++i)
        QThread::msleep(10);
    if (namespaceInode(theirs) == namespaceInode(own)) return;
    // An open descriptor keeps the namespace alive and lets setns work even after the holder has
    // exited.
    m_nsFd = ::open(QFile::encodeName(theirs).constData(), O_RDONLY | O_CLOEXEC);
    // Namespaces are per thread, hence thread-self: this is the way back for the thread that built
    // the object.
    m_originalFd = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    // A new network namespace starts with its loopback interface down.
    exec({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
          QStringLiteral("up")});
}

ScratchNamespace::~ScratchNamespace()
{
    if (m_nsFd >= 0) ::close(m_nsFd);
    if (m_originalFd >= 0) ::close(m_originalFd);
    if (m_holder) {
        m_holder->kill();
        m_holder->waitForFinished(3000);
    }
}

qint64 ScratchNamespace::pid() const
{
    return m_holder ? m_holder->processId() : 0;
}

int ScratchNamespace::exec(const QStringList& command, QString* output) const
{
    QStringList full{QStringLiteral("nsenter"), QStringLiteral("-t"), QString::number(pid()), QStringLiteral("-n"),
                     QStringLiteral("--")};
    full << command;
    return runHere(full, output);
}

void ScratchNamespace::enter() const
{
    // Moves just the calling thread; sockets opened earlier stay in their old namespace.
    if (m_nsFd >= 0) ::setns(m_nsFd, CLONE_NEWNET);
}

void ScratchNamespace::leave() const
{
    if (m_originalFd >= 0) ::setns(m_originalFd, CLONE_NEWNET);
}

} // namespace loomtide::test
