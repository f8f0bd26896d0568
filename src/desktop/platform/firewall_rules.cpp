/*
 * Builds the netsh commands that let peers in through the Windows firewall and hands them to the
 * elevated command helper. The two texts from the settings are read leniently, with a fallback
 * port in place of an error, whereas an executable path that cannot be quoted throws. The
 * addFirewallRules overloads each fill in one more default, the helper and then the running
 * executable's path, until the last one does the work.
 */
#include "desktop/platform/firewall_rules.h"

#include "core/model/protocol.h"
#include "core/util/error.h"
#include "core/util/log.h"

#include <QCoreApplication>
#include <QDir>
#include <optional>

namespace loomtide {

namespace {

// Surrounding spaces are accepted; "0", "65536" and "abc" all give none, which lets each caller
// choose its own fallback.
std::optional<int> parsePort(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < 1 || value > 65535) return std::nullopt;
    return value;
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

int firewallTcpPort(const QString& portText)
{
    return parsePort(portText).value_or(kDefaultPort);
}

int firewallMulticastPort(const QString& groupText, int tcpPort)
{
    const QStringList parts = groupText.trimmed().split(QLatin1Char(':'));
    if (parts.size() < 2) return tcpPort;
    return parsePort(parts[1]).value_or(tcpPort);
}

QStringList firewallCommands(int tcpPort, int multicastPort, const QString& executablePath)
{
    if (executablePath.contains(QLatin1Char('"')))
        throw Error(QStringLiteral("The executable path holds a double quote: ") + executablePath);

    // Deleting by name comes first because netsh adds a second rule of the same name rather than
    // replacing the old one. The TCP and UDP rules share a name, so one delete covers both.
    const QString deleteRule = QStringLiteral("netsh advfirewall firewall delete rule name=");
    const QString addRule = QStringLiteral("netsh advfirewall firewall add rule name=");
    const QString rule = quoted(QString::fromLatin1(kFirewallRuleName));
    const QString mdnsRule = quoted(QString::fromLatin1(kFirewallMdnsRuleName));
    const QString program = QStringLiteral(" program=") + quoted(executablePath);
    // The machine's firewall policy is left as it is: the user asked for these rules only.
    return {
        deleteRule + rule,
        deleteRule + mdnsRule,
        addRule + rule + program + QStringLiteral(" dir=IN action=ALLOW enable=YES protocol=TCP localport=") +
            QString::number(tcpPort),
        addRule + rule + program + QStringLiteral(" dir=IN action=ALLOW enable=YES protocol=UDP localport=") +
            QString::number(multicastPort),
        addRule + mdnsRule + QStringLiteral(" dir=IN action=ALLOW enable=YES protocol=UDP localport=5353"),
    };
}

QCoro::Task<> addFirewallRules(QString portText, QString groupText)
{
    // The helper lives in this coroutine's frame, and awaiting here keeps it alive while the inner
    // call uses it by reference.
    CmdHelper cmdHelper;
    co_await addFirewallRules(cmdHelper, std::move(portText), std::move(groupText));
}

QCoro::Task<> addFirewallRules(CmdHelper& cmdHelper, QString portText, QString groupText)
{
    co_await addFirewallRules(cmdHelper, std::move(portText), std::move(groupText),
                              QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
}

QCoro::Task<> addFirewallRules(CmdHelper& cmdHelper, QString portText, QString groupText, QString executablePath)
{
    QStringList commands;
    try {
        // The TCP port is settled first because it is also the multicast fallback.
        const int port = firewallTcpPort(portText);
        commands = firewallCommands(port, firewallMulticastPort(groupText, port), executablePath);
    } catch (const std::exception& e) {
        Logger::get(QStringLiteral("CmdHelper"))
            .warning(QStringLiteral("Could not run command as admin"), errorText(e));
        co_return;
    }
    co_await cmdHelper.runElevated(std::move(commands));
}

} // namespace loomtide
