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

} // namespace loomtide::e2e
