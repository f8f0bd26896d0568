#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace loomtide::e2e {

// Runs a command; returns its exit code (-1 when it could not start) and fills output.
int runCommand(const QString& program, const QStringList& args, QString* output = nullptr, int timeoutMs = 20000);

// Why test hosts cannot be made here, or empty when they can.
QString testHostsUnavailableReason();

// A process inside a test host, driven through stdin and read line by line.
class HostProcess {
public:
    explicit HostProcess(std::unique_ptr<QProcess> process);
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    void send(const QString& line);
    // Waits for a new output line (since the last match) matching the pattern; returns it or empty.
    QString waitForLine(const QRegularExpression& pattern, int timeoutMs = 15000);
    QString waitForLine(const QString& substring, int timeoutMs = 15000);
    const QStringList& lines() const { return m_lines; }
    qint64 pid() const { return m_process->processId(); }
    bool isRunning() const { return m_process->state() != QProcess::NotRunning; }
    // Closes stdin, then terminates, then kills; waits for the end.
    void stop(int graceMs = 3000);

private:
    void readAvailable();

    std::unique_ptr<QProcess> m_process;
    QByteArray m_partial;
    QStringList m_lines;
    int m_nextUnmatched = 0;
};

// Two network namespaces with names unique to this run, joined by one veth pair: host 1 has
// 192.168.77.1/24, host 2 192.168.77.2/24, lo up, a multicast route on the link. Everything made is
// removed by the destructor, also when a test fails.
class TestHosts {
public:
    // Throws loomtide::Error with the reason when the hosts cannot be made.
    TestHosts();
    ~TestHosts();
    TestHosts(const TestHosts&) = delete;
    TestHosts& operator=(const TestHosts&) = delete;

    int count() const { return static_cast<int>(m_namespaces.size()); }
    const QString& namespaceName(int host) const { return m_namespaces.at(host - 1); }
    QString address(int host) const { return QStringLiteral("192.168.77.%1").arg(host); }
    QString linkName(int host) const { return m_links.at(host - 1); }
    QString hostName(int host) const { return QStringLiteral("loomtide-host-%1").arg(host); }

    // Runs a command to completion inside host.
    int exec(int host, const QStringList& command, QString* output = nullptr);
    // Starts a long-running process inside host with its own host name (its own UTS namespace).
    HostProcess& start(int host, const QStringList& command, const QStringList& environment = {});

private:
    void cleanup();

    QString m_suffix;
    QStringList m_namespaces;
    QStringList m_links;
    std::vector<std::unique_ptr<HostProcess>> m_processes;
};

} // namespace loomtide::e2e
