/*
 * Builds two network namespaces joined by a virtual cable and runs commands and long-lived
 * processes inside them. Setup and short commands go through a blocking runner, while a long-lived
 * process is wrapped in an object that collects its stdout as lines and lets a test wait for one.
 * That object keeps a cursor into the lines, so successive waits move forward through the output.
 * The hosts own the processes and stop them before the namespaces are deleted.
 */
#include "test_hosts.h"

#include "core/util/error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <unistd.h>

namespace loomtide::e2e {

// Also returns -1 on a time-out or a crash. The time limit applies separately to starting and to
// finishing, and output stays untouched when either runs out.
int runCommand(const QString& program, const QStringList& args, QString* output, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(timeoutMs)) return -1;
    // Gives the command end of file on stdin, so one that reads input cannot hang.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output) *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString testHostsUnavailableReason()
{
    // Creating a namespace needs root, so the effective user is checked before the tool is looked
    // for.
    if (geteuid() != 0) return QStringLiteral("test hosts need root (ip netns add)");
    QString output;
    if (runCommand(QStringLiteral("ip"), {QStringLiteral("-V")}, &output) != 0)
        return QStringLiteral("the ip command (iproute2) is missing");
    return {};
}

HostProcess::HostProcess(std::unique_ptr<QProcess> process) : m_process(std::move(process))
{
    // The process is its own context object, so the connection ends with it. Output that came
    // before this point stays buffered and is picked up by the next read.
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(), [this] { readAvailable(); });
}

HostProcess::~HostProcess()
{
    stop(1000);
}

void HostProcess::send(const QString& line)
{
    // The newline ends the command, so line must not contain one.
    m_process->write(line.toUtf8() + '\n');
    m_process->waitForBytesWritten(1000);
}

void HostProcess::readAvailable()
{
    // Reads can end anywhere, so the rest after the last newline is kept: "rea" followed by
    // "dy\nsta" yields the line "ready" and leaves "sta". Decoding whole lines also keeps a
    // multi-byte character intact when it is split between reads.
    m_partial += m_process->readAllStandardOutput();
    qsizetype newline;
    while ((newline = m_partial.indexOf('\n')) >= 0) {
        m_lines << QString::fromUtf8(m_partial.left(newline));
        m_partial.remove(0, newline + 1);
    }
}

QString HostProcess::waitForLine(const QRegularExpression& pattern, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Lines that do not match are passed over for good, and the matching one is consumed as
        // well, so waits must be made in the order of the output. lines() still holds them all.
        for (; m_nextUnmatched < m_lines.size(); ++m_nextUnmatched) {
            if (pattern.match(m_lines[m_nextUnmatched]).hasMatch()) return m_lines[m_nextUnmatched++];
        }
        // A last read catches output that came in just before the end, and new lines get one more
        // scan before giving up.
        if (timer.elapsed() > timeoutMs || m_process->state() == QProcess::NotRunning) {
            readAvailable();
            if (m_nextUnmatched < m_lines.size()) continue;
            return {};
        }
        // The short wait returns control regularly, so the time limit and the process state are
        // checked again.
        m_process->waitForReadyRead(50);
        readAvailable();
        QCoreApplication::processEvents();
    }
}

// String literals end up in this overload, where characters such as ^ are matched literally.
QString HostProcess::waitForLine(const QString& substring, int timeoutMs)
{
    return waitForLine(QRegularExpression(QRegularExpression::escape(substring)), timeoutMs);
}

// Each of the three steps may wait graceMs, so a grace of 1000 can take three seconds. Does
// nothing for a process that has already ended.
void HostProcess::stop(int graceMs)
{
    if (m_process->state() == QProcess::NotRunning) return;
    m_process->closeWriteChannel();
    if (m_process->waitForFinished(graceMs)) return;
    m_process->terminate();
    if (m_process->waitForFinished(graceMs)) return;
    m_process->kill();
    m_process->waitForFinished(graceMs);
}

TestHosts::TestHosts()
{
    const QString reason = testHostsUnavailableReason();
    if (!reason.isEmpty()) throw Error(reason);
    // Per-run names, so parallel runs never collide; interface names stay under 16 characters.
    m_suffix =
        QString::number(QRandomGenerator::system()->generate() & 0xffffff, 16).rightJustified(6, QLatin1Char('0'));
    // A suffix of 00ab3f gives the namespace lt00ab3fh1 and the link lt00ab3fv1, 10 characters
    // each.
    for (int host = 1; host <= 2; ++host) {
        m_namespaces << QStringLiteral("lt%1h%2").arg(m_suffix).arg(host);
        m_links << QStringLiteral("lt%1v%2").arg(m_suffix).arg(host);
    }
    // The destructor does not run when the constructor throws, so a failed step has to clean up
    // here first.
    auto must = [this](const QStringList& args) {
        QString output;
        if (runCommand(QStringLiteral("ip"), args, &output) != 0) {
            cleanup();
            throw Error(QStringLiteral("ip %1 failed: %2").arg(args.join(QLatin1Char(' ')), output.trimmed()));
        }
    };
    for (const auto& ns : m_namespaces)
        must({QStringLiteral("netns"), QStringLiteral("add"), ns});
    // Both ends are created directly inside their namespaces, so neither appears on the machine's
    // own network.
    must({QStringLiteral("link"), QStringLiteral("add"), m_links[0], QStringLiteral("netns"), m_namespaces[0],
          QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), m_links[1],
          QStringLiteral("netns"), m_namespaces[1]});
    for (int host = 1; host <= 2; ++host) {
        const QStringList in = {QStringLiteral("-n"), m_namespaces[host - 1]};
        must(in +
             QStringList{QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
        must(in + QStringList{QStringLiteral("addr"), QStringLiteral("add"), address(host) + QStringLiteral("/24"),
                              QStringLiteral("dev"), m_links[host - 1]});
        // The link must be up before the multicast route is added, because the kernel refuses a
        // route over a device that is down.
        must(in + QStringList{QStringLiteral("link"), QStringLiteral("set"), m_links[host - 1], QStringLiteral("up")});
        must(in + QStringList{QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("224.0.0.0/4"),
                              QStringLiteral("dev"), m_links[host - 1]});
    }
}

TestHosts::~TestHosts()
{
    cleanup();
}

void TestHosts::cleanup()
{
    // Processes go first, since a running one would keep its namespace alive after the name is
    // deleted. This also ends the life of references returned by start().
    for (auto& process : m_processes)
        process->stop(1000);
    m_processes.clear();
    // Deleting the namespaces removes the veth pair with them. Results are ignored, as after a
    // failed setup some names may not exist yet.
    for (const auto& ns : m_namespaces)
        runCommand(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), ns});
    m_namespaces.clear();
}

int TestHosts::exec(int host, const QStringList& command, QString* output)
{
    return runCommand(QStringLiteral("ip"),
                      QStringList{QStringLiteral("netns"), QStringLiteral("exec"), namespaceName(host)} + command,
                      output);
}

HostProcess& TestHosts::start(int host, const QStringList& command, const QStringList& environment)
{
    auto process = std::make_unique<QProcess>();
    // Stderr goes straight to the test's own stderr, so waits see stdout alone.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& item : environment) {
        // Entries have the form NAME=value and are cut at the first equals sign, so A=b=c sets A
        // to b=c.
        const auto eq = item.indexOf(QLatin1Char('='));
        env.insert(item.left(eq), item.mid(eq + 1));
    }
    process->setProcessEnvironment(env);
    // Its own UTS namespace, so each host has its own host name; exec keeps the pid for signals.
    const QString script = QStringLiteral("hostname \"$1\" && shift && exec \"$@\"");
    // The sh after the script becomes $0 and the host name $1; shift drops the latter, and "$@"
    // passes the command on with its arguments unsplit.
    process->start(QStringLiteral("ip"),
                   QStringList{QStringLiteral("netns"), QStringLiteral("exec"), namespaceName(host),
                               QStringLiteral("unshare"), QStringLiteral("-u"), QStringLiteral("sh"),
                               QStringLiteral("-c"), script, QStringLiteral("sh"), hostName(host)} +
                       command);
    // Covers only the launch of ip; a command that fails inside the host shows up later as an
    // ended process.
    if (!process->waitForStarted(5000))
        throw Error(QStringLiteral("could not start %1").arg(command.join(QLatin1Char(' '))));
    // The vector holds pointers, so the returned reference stays valid when more processes are
    // added.
    m_processes.push_back(std::make_unique<HostProcess>(std::move(process)));
    return *m_processes.back();
}

} // namespace loomtide::e2e
