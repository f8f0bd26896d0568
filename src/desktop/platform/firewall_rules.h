#pragma once

#include "desktop/platform/cmd_helper.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace loomtide {

// The inbound rules that let peers reach this device: the first holds the TCP and multicast ports of
// this executable, the second mDNS for any program.
inline constexpr char kFirewallRuleName[] = "Loomtide";
inline constexpr char kFirewallMdnsRuleName[] = "Loomtide mDNS";

// The port field's text as a port; the default port when it is none.
int firewallTcpPort(const QString& portText);

// The port after the colon of the multicast group field's text; tcpPort when there is none.
int firewallMulticastPort(const QString& groupText, int tcpPort);

// Deletes both rules and adds them again. Throws Error when the executable path holds a double quote,
// which would end its quoting.
QStringList firewallCommands(int tcpPort, int multicastPort, const QString& executablePath);

// The settings' "Update Firewall Rules", with the network dialog's current port and multicast group
// texts: the rules in one elevated command window through this platform's command helper (none
// outside Windows). Failures are logged, never thrown.
QCoro::Task<> addFirewallRules(QString portText, QString groupText);

// Updates the rules for the network settings' current texts in one elevated command window. Failures
// are logged, never thrown.
QCoro::Task<> addFirewallRules(CmdHelper& cmdHelper, QString portText, QString groupText);
QCoro::Task<> addFirewallRules(CmdHelper& cmdHelper, QString portText, QString groupText, QString executablePath);

} // namespace loomtide
