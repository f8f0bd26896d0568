#pragma once

#include "core/util/platform.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>

namespace loomtide {

struct ProcessResult {
    int exitCode = 0;
    // Standard output and error, merged.
    QByteArray output;
};

// Starts a program with its arguments, no shell in between, and waits for it to end.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Throws Error when the program cannot be started.
    virtual QCoro::Task<ProcessResult> run(QString program, QStringList arguments) = 0;
};

class QProcessRunner final : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments) override;
};

// Runs commands in one elevated command window through PowerShell. Only Windows has that: elsewhere
// no process is started, so a "powershell" that happens to be installed is never run.
class CmdHelper {
public:
    explicit CmdHelper(std::shared_ptr<ProcessRunner> runner = std::make_shared<QProcessRunner>(),
                       Platform platform = currentPlatform());

    // Asks for elevation and returns once the window is open, without waiting for the commands.
    // Failures are logged, never thrown.
    QCoro::Task<> runElevated(QStringList commands);

    // Throws Error when PowerShell cannot be started; a non-zero exit code is no failure.
    QCoro::Task<ProcessResult> runPowershell(QStringList arguments);

private:
    std::shared_ptr<ProcessRunner> m_runner;
    Platform m_platform;
};

// The command processor's line: the commands one after another whatever each one's outcome, then an
// empty line and a pause so the window stays open.
QString cmdCommandLine(const QStringList& commands);

// A PowerShell single-quoted string. PowerShell ends such a string at any of ' ‘ ’ ‚ ‛, so each is doubled.
QString powershellSingleQuoted(const QString& text);

// The PowerShell command that starts cmd.exe elevated with /c and the commands' line. Throws Error
// when a command holds what the command processor would still expand or cut: "%" (environment
// variables expand even inside double quotes) or a control character.
QString elevatedPowershellCommand(const QStringList& commands);

} // namespace loomtide
