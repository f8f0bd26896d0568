/*
 * Opens one elevated cmd.exe window on Windows by way of PowerShell. The commands are first
 * checked and joined into a single line, that line is quoted for PowerShell, and the result goes
 * to the process runner as plain arguments. The coroutine resumes when the powershell process
 * itself ends. Exceptions stop at runElevated, which logs them, while runPowershell lets them
 * reach its caller.
 */
#include "desktop/platform/cmd_helper.h"

#include "core/util/error.h"
#include "core/util/log.h"

#include <QCoro/QCoroSignal>
#include <QProcess>

namespace loomtide {

namespace {

Logger logger()
{
    return Logger::get(QStringLiteral("CmdHelper"));
}

bool isPowershellSingleQuote(QChar c)
{
    return c == QChar(0x0027) || c == QChar(0x2018) || c == QChar(0x2019) || c == QChar(0x201A) || c == QChar(0x201B);
}

} // namespace

QCoro::Task<ProcessResult> QProcessRunner::run(QString program, QStringList arguments)
{
    QProcess process;
    // Without merging, readAll below would return standard output alone and lose the error text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Ending and failing to start both leave the process not running. No time limit: the elevation
    // prompt waits for the user. (Awaiting "started" alone would wait out its time-out on a failed start.)
    while (process.state() != QProcess::NotRunning) {
        // The step from starting to running also emits this signal, so one wake-up is not enough
        // and the loop tests the state again.
        const auto changed = co_await qCoro(&process, &QProcess::stateChanged);
        Q_UNUSED(changed);
    }
    // Only a failed start throws: a program that ran and then crashed still comes back as a
    // result.
    if (process.error() == QProcess::FailedToStart) throw Error(process.errorString());
    ProcessResult result;
    result.exitCode = process.exitCode();
    result.output = process.readAll();
    co_return result;
}

CmdHelper::CmdHelper(std::shared_ptr<ProcessRunner> runner, Platform platform)
    : m_runner(std::move(runner)), m_platform(platform)
{}

QCoro::Task<> CmdHelper::runElevated(QStringList commands)
{
    // Building the command sits inside the try as well, so a command rejected for its characters
    // is logged and no process starts.
    try {
        // Named first: g++ 12 miscompiles braced lists inside co_await.
        QStringList arguments{QStringLiteral("-Command"), elevatedPowershellCommand(commands)};
        const ProcessResult result = co_await runPowershell(std::move(arguments));
        Q_UNUSED(result);
    } catch (const std::exception& e) {
        logger().warning(QStringLiteral("Could not run command as admin"), errorText(e));
    }
}

QCoro::Task<ProcessResult> CmdHelper::runPowershell(QStringList arguments)
{
    if (m_platform != Platform::windows)
        throw Error(QStringLiteral("Running commands as administrator needs PowerShell on Windows"));
    ProcessResult result = co_await m_runner->run(QStringLiteral("powershell"), std::move(arguments));
    co_return result;
}

QString cmdCommandLine(const QStringList& commands)
{
    return commands.join(QStringLiteral(" & ")) + QStringLiteral(" & echo. & pause");
}

QString powershellSingleQuoted(const QString& text)
{
    QString quoted = QStringLiteral("'");
    for (const QChar c : text) {
        // Doubling keeps the character literal: it's becomes 'it''s', which PowerShell reads back
        // as it's.
        if (isPowershellSingleQuote(c)) quoted += c;
        quoted += c;
    }
    quoted += QLatin1Char('\'');
    return quoted;
}

QString elevatedPowershellCommand(const QStringList& commands)
{
    for (const QString& command : commands) {
        if (command.contains(QLatin1Char('%')))
            throw Error(QStringLiteral("The command holds \"%\", which the command processor would expand: ") +
                        command);
        // Line breaks, tabs and NUL all fall into this category.
        for (const QChar c : command)
            if (c.category() == QChar::Other_Control)
                throw Error(QStringLiteral("The command holds a control character: ") + command);
    }
    return QStringLiteral("Start-Process -FilePath 'cmd.exe' -Verb RunAs -ArgumentList '/c', ") +
           powershellSingleQuoted(cmdCommandLine(commands));
}

} // namespace loomtide
