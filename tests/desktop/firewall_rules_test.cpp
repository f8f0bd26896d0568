/*
 * Checks how firewall rules for the application are set up on Windows: the texts of the network
 * settings become ports, the ports and the program path become netsh commands, and these are
 * joined into one cmd.exe command line that PowerShell starts elevated. RecordingRunner stands
 * where real processes would start, so the exact arguments can be compared. Refusals and failures
 * must end in one logged warning instead of an exception, and on Linux no process may start. The
 * last test covers the real runner by itself.
 */
#include "desktop/platform/cmd_helper.h"
#include "desktop/platform/firewall_rules.h"
#include "log_capture.h"
#include "run_task.h"

#include "core/util/error.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <utility>
#include <vector>

using namespace loomtide;

namespace {

// The constant head of the PowerShell command. The single-quoted command line follows it, which
// readSingleQuoted() can then decode.
const QString kPrefix = QStringLiteral("Start-Process -FilePath 'cmd.exe' -Verb RunAs -ArgumentList '/c', ");

// Keeps the calls instead of starting a program. With failure set, run() throws it as an Error;
// otherwise it returns result.
struct RecordingRunner final : ProcessRunner {
    struct Call {
        QString program;
        QStringList arguments;
    };
    std::vector<Call> calls;
    ProcessResult result;
    std::optional<QString> failure;

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments) override
    {
        // Recorded before the throw, so a start that failed can be told from one that was not
        // attempted.
        calls.push_back({program, arguments});
        if (failure) throw Error(*failure);
        co_return result;
    }
};

// What PowerShell reads from a single-quoted string at the start of text: the value and what follows.
// Any of its five single quotes ends the string unless another one follows, which stands for itself.
std::optional<std::pair<QString, QString>> readSingleQuoted(const QString& text)
{
    const auto isQuote = [](QChar c) { return QStringView(u"'‘’‚‛").contains(c); };
    if (text.isEmpty() || !isQuote(text[0])) return std::nullopt;
    QString value;
    // For example, 'a''b' c gives the value a'b and the rest " c": the quote at index 2 is
    // followed by another, which is kept and stepped over, and the quote at index 5 ends the
    // string.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (!isQuote(text[i])) {
            value += text[i];
        } else if (i + 1 < text.size() && isQuote(text[i + 1])) {
            value += text[++i];
        } else {
            return std::pair{value, text.mid(i + 1)};
        }
    }
    // The text ran out before a closing quote.
    return std::nullopt;
}

// Takes the Windows branch whatever platform the build is for, and returns the arguments of the
// first call, or an empty list if nothing was started.
QStringList runOnWindows(const QString& portText, const QString& groupText, const QString& exe, RecordingRunner& runner)
{
    // The empty deleter makes the shared pointer a mere view: the runner belongs to the caller,
    // here a local of the test, and must not be deleted.
    CmdHelper helper(std::shared_ptr<ProcessRunner>(&runner, [](ProcessRunner*) {}), Platform::windows);
    test::runTask(addFirewallRules(helper, portText, groupText, exe));
    return runner.calls.empty() ? QStringList() : runner.calls[0].arguments;
}

} // namespace

TEST(FirewallRules, PortsFromTheNetworkSettingsTexts)
{
    // Text that is not a whole number from 1 to 65535 falls back: the TCP port to 41282, the UDP
    // port to the TCP port. Blanks around the text are ignored. The group's port is what stands
    // between its first and second colon, so a text ending in :65535:7 gives 65535.
    struct Case {
        const char* portText;
        const char* groupText;
        int tcp;
        int udp;
    } cases[] = {
        {"", "", 41282, 41282},
        {"", "224.0.0.192", 41282, 41282},
        {"6000", "224.0.0.192", 6000, 6000},
        {"6000", "224.0.0.192:5000", 6000, 5000},
        {" 6000 ", " 224.0.0.192:5000 ", 6000, 5000},
        {"", ":5000", 41282, 5000},
        {"6000", ":0", 6000, 6000},
        {"6000", ":x", 6000, 6000},
        {"6000", "224.0.0.192:", 6000, 6000},
        {"6000", "224.0.0.192:65536", 6000, 6000},
        {"6000", "224.0.0.192:65535:7", 6000, 65535},
        {"0", "", 41282, 41282},
        {"65536", "", 41282, 41282},
        {"-1", "", 41282, 41282},
        {"60x", "", 41282, 41282},
        {"1", "", 1, 1},
        {"65535", "", 65535, 65535},
    };
    for (const auto& c : cases) {
        const QString exe = QStringLiteral(R"(C:\Loomtide\loomtide.exe)");
        const QStringList commands = firewallCommands(
            firewallTcpPort(QString::fromUtf8(c.portText)),
            firewallMulticastPort(QString::fromUtf8(c.groupText), firewallTcpPort(QString::fromUtf8(c.portText))), exe);
        // Commands 0 and 1 delete the old rules and 4 adds the mDNS rule, so the two ports stand
        // in 2 and 3. The ASSERT guards the indexing below.
        ASSERT_EQ(commands.size(), 5);
        EXPECT_EQ(
            commands[2],
            QStringLiteral(
                R"(netsh advfirewall firewall add rule name="Loomtide" program="C:\Loomtide\loomtide.exe" dir=IN action=ALLOW enable=YES protocol=TCP localport=)") +
                QString::number(c.tcp))
            << c.portText << " | " << c.groupText;
        EXPECT_EQ(
            commands[3],
            QStringLiteral(
                R"(netsh advfirewall firewall add rule name="Loomtide" program="C:\Loomtide\loomtide.exe" dir=IN action=ALLOW enable=YES protocol=UDP localport=)") +
                QString::number(c.udp))
            << c.portText << " | " << c.groupText;
    }
}

TEST(FirewallRules, OneElevatedWindowRunsTheCommandsInOrder)
{
    RecordingRunner runner;
    runner.result.exitCode = 1; // PowerShell's own exit code is nobody's concern
    test::LogCapture capture(LogLevel::Warning);
    const QStringList arguments = runOnWindows(QString(), QStringLiteral("224.0.0.192"),
                                               QStringLiteral(R"(C:\Program Files\Loomtide\loomtide.exe)"), runner);

    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].program, "powershell");
    // The whole batch is one argument after -Command. In cmd.exe a single & goes on whatever the
    // command before it returned, so deleting a rule that does not exist does not keep the new
    // ones from being added. The closing pause holds the window open until a key is pressed.
    EXPECT_EQ(
        arguments,
        QStringList({
            QStringLiteral("-Command"),
            QStringLiteral(
                R"(Start-Process -FilePath 'cmd.exe' -Verb RunAs -ArgumentList '/c', 'netsh advfirewall firewall delete rule name="Loomtide")"
                R"( & netsh advfirewall firewall delete rule name="Loomtide mDNS")"
                R"( & netsh advfirewall firewall add rule name="Loomtide" program="C:\Program Files\Loomtide\loomtide.exe" dir=IN action=ALLOW enable=YES protocol=TCP localport=41282)"
                R"( & netsh advfirewall firewall add rule name="Loomtide" program="C:\Program Files\Loomtide\loomtide.exe" dir=IN action=ALLOW enable=YES protocol=UDP localport=41282)"
                R"( & netsh advfirewall firewall add rule name="Loomtide mDNS" dir=IN action=ALLOW enable=YES protocol=UDP localport=5353)"
                R"( & echo. & pause')"),
        }));
    // Rules are deleted and added by name; the default policy of the firewall's profiles must stay
    // as it is.
    EXPECT_FALSE(arguments.join(QLatin1Char('\n')).contains(QStringLiteral("firewallpolicy")));
    EXPECT_TRUE(capture.records().empty());
}

TEST(FirewallRules, QuotesInThePathAreDoubledForPowerShell)
{
    // The expected texts hold each single quote twice, curly ones included, because PowerShell
    // takes those as string ends too. An & inside the double quotes needs no change.
    struct Case {
        QString exe;
        QString quotedProgram;
    } cases[] = {
        {QStringLiteral(R"(C:\Users\O'Brien\loomtide.exe)"),
         QStringLiteral(R"(program="C:\Users\O''Brien\loomtide.exe")")},
        {QStringLiteral(u"C:\\Users\\O’Brien\\loomtide.exe"),
         QStringLiteral(u"program=\"C:\\Users\\O’’Brien\\loomtide.exe\"")},
        {QStringLiteral(u"C:\\‘a‚b‛\\loomtide.exe"), QStringLiteral(u"program=\"C:\\‘‘a‚‚b‛‛\\loomtide.exe\"")},
        {QStringLiteral(R"(C:\a & b\loomtide.exe)"), QStringLiteral(R"(program="C:\a & b\loomtide.exe")")},
    };
    for (const auto& c : cases) {
        RecordingRunner runner;
        const QStringList arguments = runOnWindows(QStringLiteral("6000"), QString(), c.exe, runner);
        ASSERT_EQ(arguments.size(), 2) << c.exe.toStdString();
        const QString command = arguments[1];
        // The path stands in the TCP and in the UDP rule; the mDNS rule names no program.
        EXPECT_EQ(command.count(c.quotedProgram), 2) << command.toStdString();

        // PowerShell hands cmd.exe exactly the command line, and nothing follows the string.
        ASSERT_TRUE(command.startsWith(kPrefix));
        const auto read = readSingleQuoted(command.mid(kPrefix.size()));
        ASSERT_TRUE(read.has_value()) << command.toStdString();
        EXPECT_EQ(read->first, cmdCommandLine(firewallCommands(6000, 6000, c.exe)));
        EXPECT_EQ(read->second, QString());
    }
}

TEST(FirewallRules, SingleQuotedTextRoundTrips)
{
    // A quote at the end touches the closing one: end‚ is written with two low quotes and then the
    // delimiter, and reading pairs from the left still finds the end. The empty text becomes just
    // two quotes.
    for (const QString& text : {QString(), QStringLiteral("'"), QStringLiteral(u"’'‘"), QStringLiteral(u"a' ; b ‛"),
                                QStringLiteral(u"end‚")}) {
        const auto read = readSingleQuoted(powershellSingleQuoted(text));
        ASSERT_TRUE(read.has_value()) << text.toStdString();
        EXPECT_EQ(read->first, text);
        EXPECT_EQ(read->second, QString());
    }
}

TEST(FirewallRules, UnsafePathsAreRefusedAndLogged)
{
    // Quoting does not help with these: cmd.exe expands %NAME% even inside double quotes, a double
    // quote would end the program value early, and a line break would cut the command line. The
    // helper has to refuse them before it calls the runner.
    struct Case {
        QString exe;
        QString errorPart;
    } cases[] = {
        {QStringLiteral(R"(C:\100%\loomtide.exe)"), QStringLiteral("\"%\"")},
        {QStringLiteral(R"(C:\%USERPROFILE%\loomtide.exe)"), QStringLiteral("\"%\"")},
        {QStringLiteral(R"(C:\a" & calc & "\loomtide.exe)"), QStringLiteral("double quote")},
        {QStringLiteral("C:\\a\r\nb\\loomtide.exe"), QStringLiteral("control character")},
    };
    for (const auto& c : cases) {
        RecordingRunner runner;
        test::LogCapture capture(LogLevel::Warning);
        // The refusal does not reach the caller as an exception, which runTask() would pass on;
        // the log record is what shows it.
        runOnWindows(QString(), QString(), c.exe, runner);
        EXPECT_TRUE(runner.calls.empty()) << c.exe.toStdString();
        ASSERT_EQ(capture.records().size(), 1u) << c.exe.toStdString();
        const LogRecord& record = capture.records()[0];
        EXPECT_EQ(record.loggerName, "CmdHelper");
        EXPECT_EQ(record.message, "Could not run command as admin");
        ASSERT_TRUE(record.error.has_value());
        EXPECT_TRUE(record.error->contains(c.errorPart)) << record.error->toStdString();
    }
}

TEST(FirewallRules, PowerShellThatCannotStartIsLogged)
{
    RecordingRunner runner;
    runner.failure = QStringLiteral("The system cannot find the file specified.");
    test::LogCapture capture(LogLevel::Warning);
    runOnWindows(QString(), QString(), QStringLiteral(R"(C:\Loomtide\loomtide.exe)"), runner);
    EXPECT_EQ(runner.calls.size(), 1u);
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].message, "Could not run command as admin");
    EXPECT_EQ(capture.records()[0].error, runner.failure);
}

TEST(FirewallRules, OnLinuxNoProcessStarts)
{
    auto runner = std::make_shared<RecordingRunner>();
    CmdHelper helper(runner, Platform::linux);
    // At level All a further record of lower level would show too, so the count of 1 below covers
    // those as well.
    test::LogCapture capture(LogLevel::All);
    test::runTask(addFirewallRules(helper, QStringLiteral("41282"), QStringLiteral("224.0.0.192:41282")));
    EXPECT_TRUE(runner->calls.empty());
    ASSERT_EQ(capture.records().size(), 1u);
    const LogRecord& record = capture.records()[0];
    EXPECT_EQ(record.loggerName, "CmdHelper");
    EXPECT_EQ(record.level, LogLevel::Warning);
    EXPECT_EQ(record.message, "Could not run command as admin");
    EXPECT_TRUE(record.error.has_value() && !record.error->isEmpty());
}

// A "powershell" on the search path of this Linux build is never run by the helper as built here.
TEST(FirewallRules, APowershellOnThePathIsNeverRun)
{
    QTemporaryDir bin;
    const QString marker = bin.filePath(QStringLiteral("ran"));
    const QString script = bin.filePath(QStringLiteral("powershell"));
    {
        // The inner block closes the file before the script is run: Linux refuses to execute a
        // file that is still open for writing.
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    // Restores PATH on every way out of the test, also when an ASSERT returns early; later tests
    // in this process would otherwise inherit the change.
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
    {
        // The real runner is reachable and would find the script...
        QProcessRunner real;
        const ProcessResult result = test::runTask(real.run(QStringLiteral("powershell"), {}));
        EXPECT_EQ(result.exitCode, 0);
        ASSERT_TRUE(QFile::exists(marker));
        // Removed again, so that a marker found later could come only from the helper.
        QFile::remove(marker);
    }
    // Default-constructed, it settles platform and runner itself, unlike the helpers above that
    // are given both.
    CmdHelper helper;
    test::LogCapture capture(LogLevel::Warning);
    test::runTask(addFirewallRules(helper, QString(), QString()));
    EXPECT_FALSE(QFile::exists(marker)) << "...but the helper never uses it here";
    EXPECT_EQ(capture.messages(), QStringList{"Could not run command as admin"});
}

// The settings' network dialog calls the entry point with only its two texts: here it starts nothing.
TEST(FirewallRules, TheSettingsEntryPointStartsNoProcessHere)
{
    QTemporaryDir bin;
    const QString marker = bin.filePath(QStringLiteral("ran"));
    {
        QFile file(bin.filePath(QStringLiteral("powershell")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    // Needed here as well, since the ASSERT on the record count can leave the test early.
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
    test::LogCapture capture(LogLevel::All);
    test::runTask(addFirewallRules(QStringLiteral("6000"), QStringLiteral("224.0.0.192:5000")));
    EXPECT_FALSE(QFile::exists(marker));
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].loggerName, "CmdHelper");
    EXPECT_EQ(capture.records()[0].level, LogLevel::Warning);
    EXPECT_EQ(capture.records()[0].message, "Could not run command as admin");
}

TEST(ProcessRunner, RunsTheProgramWithoutAShell)
{
    QProcessRunner runner;
    // The third argument becomes $0 of the script and must arrive as one word with $HOME
    // unexpanded. printf adds a bar after each argument it prints; had the text been split at its
    // blanks, $0 would be a alone and the output a|.
    const ProcessResult result = test::runTask(
        runner.run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s|' \"$0\"; exit 3"),
                                               QStringLiteral("a b $HOME 'q'")}));
    // A nonzero exit code comes back as a result, while a program that cannot be started throws an
    // Error.
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.output, QByteArray("a b $HOME 'q'|"));

    EXPECT_THROW(test::runTask(runner.run(QStringLiteral("/nonexistent/powershell"), {})), Error);
}
