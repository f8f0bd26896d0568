#pragma once

#include "test_hosts.h"

#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace loomtide::e2e {

// The headless node's binary, built with the tests.
inline QString nodeBinary()
{
    return QStringLiteral(LOOMTIDE_NODE_PATH);
}

// One value of a "key=value" field in a node's answer line ("alias" is written in double quotes).
inline QString fieldOf(const QString& line, const QString& key)
{
    const QRegularExpression quoted(QStringLiteral("\\b%1=\"([^\"]*)\"").arg(key));
    if (const auto m = quoted.match(line); m.hasMatch()) return m.captured(1);
    const QRegularExpression plain(QStringLiteral("\\b%1=(\\S+)").arg(key));
    if (const auto m = plain.match(line); m.hasMatch()) return m.captured(1);
    return {};
}

// A node started in a test host with its own data folder; ready() waits for the server to run.
struct Node {
    Node(TestHosts& hosts, int host, const QStringList& flags)
        : process(hosts.start(host, QStringList{nodeBinary(), QStringLiteral("--data"), data.path()} + flags,
                              {QStringLiteral("LOOMTIDE_IN_TEST_NAMESPACE=1")}))
    {}

    // The "ready" line, or empty when the node did not start.
    QString ready() { return process.waitForLine(QRegularExpression(QStringLiteral("^(ready |error: )")), 30000); }
    QString ask(const QString& command, const QString& answerPattern)
    {
        process.send(command);
        return process.waitForLine(QRegularExpression(answerPattern));
    }

    QTemporaryDir data;
    HostProcess& process;
};

// Everything a node printed, for a failure's message.
inline QString allLines(const Node& node)
{
    return node.process.lines().join(QLatin1Char('\n'));
}

// Node flags that leave only the discovery a test asks for.
inline const QStringList kQuietDiscovery = {QStringLiteral("--multicast_scan=false"),
                                            QStringLiteral("--mdns_scan=false")};

// Runs "$@" with a system bus and an avahi-daemon of the test host's own (tmpfs over /run/dbus and
// /run/avahi-daemon), stopping both afterwards.
inline const QString kWithResponder = QStringLiteral(
    "set -e; mount -t tmpfs tmpfs /run/dbus; mkdir -p /run/avahi-daemon; mount -t tmpfs tmpfs /run/avahi-daemon; "
    "dbus-daemon --system --fork; avahi-daemon -D --no-chroot --no-rlimits; set +e; \"$@\"; "
    "kill $(cat /run/avahi-daemon/pid) 2>/dev/null; kill $(cat /run/dbus/pid) 2>/dev/null; true");

} // namespace loomtide::e2e
