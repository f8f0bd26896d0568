// The real app with its whole window, on a virtual display (Xvfb) with a window manager (openbox)
// and a tray host (trayer):
// - start: process start to the home page's first frame, and that frame to the server accepting
//   (its readiness probe answered), over several starts after a first one that makes the identity;
// - idle resident memory with the window shown and with it closed to the tray;
// - idle CPU with the window in the tray, over a shorter period scaled to 5 minutes unless --full.
// Prints figures; asserts nothing about time.
//
// startup_bench [--starts N] [--idle-seconds S] [--full] [--settle S] [--keep DIR] [--top N] [--app PATH]
// --top N lists the N largest resident mappings (from smaps) shown and hidden; --app runs another
// build of the app (a copy kept from before a change, say).

#include "bench_support.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::system_clock;
using loomtide::bench::toMiB;

// The wall clock is used, not a steady one, because these times are subtracted from log line
// times, which are wall clock times too.
qint64 nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// A log line's time ("2026-01-02 03:04:05.678" and optionally three more digits), local time.
std::optional<qint64> logLineMicros(const QString& line)
{
    // The last three digits are a group of their own, so a line with milliseconds only still
    // matches and leaves that group empty.
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\.(\d{3})(\d{3})?)"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) return std::nullopt;
    // The text names no zone, so Qt reads it as local time. The fraction is left out here and
    // added below as whole numbers.
    const QDateTime time = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!time.isValid()) return std::nullopt;
    // A fraction of ".678901" adds 678 * 1000 here and 901 on the next line, 678901 microseconds
    // in all; ".678" adds 678000.
    qint64 micros = time.toMSecsSinceEpoch() * 1000 + match.captured(2).toLongLong() * 1000;
    if (!match.captured(3).isEmpty()) micros += match.captured(3).toLongLong();
    return micros;
}

void sleepMs(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

// Runs a short tool to its end, for at most 10 seconds, and returns what it printed on standard
// output. A tool that fails to start gives an empty string, just like one that prints nothing, and
// callers read that as "not there".
QString run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A helper process (display, window manager, tray host) that ends with the benchmark.
struct Helper {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    // Asks the process to end first and kills it only after 3 seconds. The last wait collects a
    // killed process, and returns at once if the first wait already saw the end.
    ~Helper()
    {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(3000)) process->kill();
            process->waitForFinished(3000);
        }
    }
};

// Brings up the display, then the window manager, then the tray host, waiting for each before the
// next, since the later ones are clients of the display. The members are destroyed in reverse
// order, so the display goes last.
class Desktop {
public:
    explicit Desktop(const QString& dir)
    {
        m_xvfb.process->setProgram(QStringLiteral("Xvfb"));
        // With -displayfd 1 Xvfb picks a free display number itself and writes it to standard
        // output once it is ready. That one line is therefore both the number and the sign that
        // clients may connect.
        m_xvfb.process->setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                      QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                      QStringLiteral("tcp")});
        // Only the error stream goes to a file; standard output stays a pipe, because the display
        // number is read from it.
        m_xvfb.process->setStandardErrorFile(dir + QStringLiteral("/xvfb.log"));
        m_xvfb.process->start();
        if (!m_xvfb.process->waitForReadyRead(30000)) throw std::runtime_error("Xvfb did not start (is it installed?)");
        const QString display = QString::fromLatin1(m_xvfb.process->readLine()).trimmed();
        // Set in the benchmark's own environment, so that every process started from here on
        // inherits it: openbox, trayer, the wmctrl and xdotool calls and the app. A number of 7
        // gives ":7".
        qputenv("DISPLAY", (QStringLiteral(":") + display).toLatin1());

        m_openbox.process->setProgram(QStringLiteral("openbox"));
        m_openbox.process->setArguments({QStringLiteral("--sm-disable")});
        m_openbox.process->setStandardOutputFile(dir + QStringLiteral("/openbox.log"));
        // Both streams share one file, so this one appends; truncating here could drop what the
        // other stream had written.
        m_openbox.process->setStandardErrorFile(dir + QStringLiteral("/openbox.log"), QIODevice::Append);
        m_openbox.process->start();
        // wmctrl -m prints on standard output only when a window manager answers, so empty output
        // means openbox is not managing the display yet.
        waitUntil([] { return !run(QStringLiteral("wmctrl"), {QStringLiteral("-m")}).isEmpty(); }, 10000,
                  "openbox did not start");

        m_trayer.process->setProgram(QStringLiteral("trayer"));
        m_trayer.process->setArguments({QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                        QStringLiteral("left"), QStringLiteral("--widthtype"),
                                        QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                                        QStringLiteral("--SetDockType"), QStringLiteral("true")});
        m_trayer.process->setStandardOutputFile(dir + QStringLiteral("/trayer.log"));
        m_trayer.process->setStandardErrorFile(dir + QStringLiteral("/trayer.log"), QIODevice::Append);
        m_trayer.process->start();
        // xdotool prints the ids of the matching windows, so the output stays empty until trayer
        // has made its window.
        waitUntil(
            [] {
                return !run(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")})
                            .isEmpty();
            },
            10000, "trayer did not start");
    }

    // Tries the condition every 50 ms and throws with the given text when it still fails after ms.
    // The limit is checked only between tries, so a condition that runs a slow tool can take
    // longer than ms.
    template <typename F>
    static void waitUntil(F condition, int ms, const char* failure)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > ms) throw std::runtime_error(failure);
            sleepMs(50);
        }
    }

private:
    Helper m_xvfb;
    Helper m_openbox;
    Helper m_trayer;
};

struct StartFigures {
    qint64 toWindowFrameUs = -1;
    qint64 toHomeFrameUs = -1;
    qint64 homeFrameToListenUs = -1;
    qint64 homeFrameToAcceptUs = -1;
};

// One run of the app, from construction to stop(). Its output is copied to a log file, and figures
// come from the times in its log lines set against m_startUs. Lines read by waitForLine() are
// remembered; output taken by drain() goes to the file alone, so a line must be waited for before
// idle() is called.
class App {
public:
    App(const QString& program, const QString& dir, const QString& name, const QStringList& args)
    {
        m_process.setProgram(program);
        m_process.setArguments(args);
        // Both streams come through one pipe, so waitForLine() finds a line whichever stream the
        // app logs to.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_log.setFileName(dir + QLatin1Char('/') + name + QStringLiteral(".log"));
        if (!m_log.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the app's log");
        // Taken before start(), so the figures include the cost of creating the process and
        // loading the program.
        m_startUs = nowMicros();
        m_process.start();
        if (!m_process.waitForStarted(10000)) throw std::runtime_error("the app did not start");
    }

    // The app also ends when an exception leaves the scope, so a failed run leaves no instance
    // behind.
    ~App() { stop(); }

    qint64 pid() const { return m_process.processId(); }
    qint64 startUs() const { return m_startUs; }

    // The time (microseconds since the epoch) of the first log line that contains text, read so far
    // or waited for.
    qint64 waitForLine(const QString& text, int ms = 30000)
    {
        // Lines read during earlier calls are searched first, so the caller may ask for lines in
        // another order than the app logged them.
        for (const QString& line : std::as_const(m_lines)) {
            if (line.contains(text)) return timeOf(line);
        }
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            // Only complete lines are taken, so a text or a time is never matched half-written.
            // Reading stops at the match, and later lines stay buffered for the next call.
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine());
                m_log.write(line.toUtf8());
                m_log.flush();
                m_lines.append(line);
                if (line.contains(text)) return timeOf(line);
            }
            // Checked after the buffered lines are used up, so a line logged just before the app
            // ended is still found.
            if (m_process.state() == QProcess::NotRunning)
                throw std::runtime_error("the app ended early: " + m_log.fileName().toStdString());
            if (timer.elapsed() > ms)
                throw std::runtime_error("the app did not log \"" + text.toStdString() + "\" in time; see " +
                                         m_log.fileName().toStdString());
            // No event loop runs in this program, so this wait is what moves the app's output out
            // of the pipe. It returns as soon as output arrives, and at most 100 ms pass before
            // the end and the time limit are checked again.
            m_process.waitForReadyRead(100);
        }
    }

    // Keeps the output drained (the app blocks on a full pipe otherwise).
    void drain()
    {
        // Takes everything, unfinished lines included, and does not add it to m_lines.
        const QByteArray bytes = m_process.readAll();
        m_log.write(bytes);
        m_log.flush();
    }

    // Lets the app run undisturbed for ms while its output is still read. A plain sleep would
    // leave the pipe to fill up.
    void idle(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            // Waits for the time left, in pieces of at most 500 ms: with ms at 10000 and 9800
            // elapsed, the last wait is 201 ms.
            m_process.waitForReadyRead(std::min<int>(500, ms - static_cast<int>(timer.elapsed()) + 1));
            drain();
        }
    }

    // Ends the app the way a session would: SIGTERM, which the app's handler turns into its exit
    // sequence, and a kill only after 10 seconds.
    void stop()
    {
        // Makes a second call harmless, as when the destructor follows an explicit stop(). It also
        // means the process id used below belongs to a child that has not been collected yet.
        if (m_process.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        // Saves what the app printed while it was exiting.
        drain();
    }

private:
    static qint64 timeOf(const QString& line)
    {
        // A matching line without a time stops the benchmark, since no figure could be worked out
        // from it.
        const std::optional<qint64> at = logLineMicros(line);
        if (!at) throw std::runtime_error("a log line without a time");
        return *at;
    }

    QProcess m_process;
    QFile m_log;
    QStringList m_lines;
    qint64 m_startUs = 0;
};

// The app's main window: the window manager's client with the app's process id.
QString mainWindow(qint64 pid)
{
    // wmctrl -lp prints the window id, the desktop, the process id, the host and the title, so the
    // process id is fields[2] once simplified() has collapsed the padding. A window that is hidden
    // to the tray is no longer listed, and the result is then empty.
    const QStringList lines = run(QStringLiteral("wmctrl"), {QStringLiteral("-lp")}).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() >= 3 && fields[2] == QString::number(pid)) return fields[0];
    }
    return QString();
}

// Resident memory in KiB: all of it, the process's own (anonymous: heap, stacks, graphics buffers)
// and mapped files (libraries, fonts; shared with other processes).
struct Memory {
    // A value of -1 means it could not be read. The kernel counts shared memory separately, so
    // anon and file together can be less than rss.
    qint64 rss = -1;
    qint64 anon = -1;
    qint64 file = -1;
};

// Reads the three figures from the process's status file. A line such as "VmRSS:  123456 kB"
// splits into three parts, and the second is the number.
Memory memoryOf(qint64 pid)
{
    Memory memory;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return memory;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        if (parts[0] == "VmRSS:") memory.rss = parts[1].toLongLong();
        if (parts[0] == "RssAnon:") memory.anon = parts[1].toLongLong();
        if (parts[0] == "RssFile:") memory.file = parts[1].toLongLong();
    }
    return memory;
}

// The largest resident contributors by mapping (a file's mappings together; anonymous ones by kind).
void printTopMappings(qint64 pid, int count, const char* when)
{
    // Adds up the Rss of each mapping under its name. The file alternates between a header line,
    // which names a mapping, and attribute lines that belong to the last header seen.
    QFile file(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (count <= 0 || !file.open(QIODevice::ReadOnly)) return;
    std::map<QString, qint64> sizes;
    QString current;
    // Matches an address range, then permissions, offset, device and inode, and captures the rest
    // as the name. Attribute lines do not start with an address range, so they fall through to the
    // Rss test.
    static const QRegularExpression header(QStringLiteral(R"(^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$)"));
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QRegularExpressionMatch match = header.match(line);
        if (match.hasMatch()) {
            current = match.captured(1).trimmed();
            // Mappings without a name are counted together, while named kinds such as "[heap]"
            // keep their own entry.
            if (current.isEmpty()) current = QStringLiteral("[anonymous]");
            continue;
        }
        if (line.startsWith(QStringLiteral("Rss:")))
            sizes[current] += line.mid(4).trimmed().split(QLatin1Char(' ')).first().toLongLong();
    }
    std::vector<std::pair<qint64, QString>> sorted;
    for (const auto& [name, kib] : sizes)
        sorted.emplace_back(kib, name);
    // Sorting through reverse iterators puts the largest size first.
    std::sort(sorted.rbegin(), sorted.rend());
    std::printf("  largest resident mappings, %s:\n", when);
    for (int i = 0; i < count && i < static_cast<int>(sorted.size()); ++i)
        std::printf("    %8.1f MiB  %s\n", toMiB(sorted[i].first), qPrintable(sorted[i].second));
}

// User plus system CPU time of a process, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    // The counters cover all threads of the process and grow from its start, so a caller takes the
    // difference of two readings.
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = file.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    // The list starts at the file's third field, the state, so fields 14 and 15, user and system
    // time, are at 11 and 12.
    return fields[11].toLongLong() + fields[12].toLongLong();
}

// Wake-ups of the main thread (its voluntary context switches): the event loop's timers and sockets.
qint64 contextSwitches(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Matching from the start of the line keeps out "nonvoluntary_ctxt_switches:", which ends
        // with the same words.
        if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return -1;
}

double ms(qint64 us)
{
    return static_cast<double>(us) / 1000.0;
}

// Takes a copy, so sorting leaves the caller's samples in the order they were measured. An empty
// list gives -1.
double median(std::vector<double> values)
{
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Samples 3, 1, 2 give 2; samples 4, 1, 3, 2 give (2 + 3) / 2 = 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void writePreferences(const QString& path)
{
    // Opening a file for writing does not create its folders, so they are made first. An existing
    // file is overwritten, which resets the preferences when a kept folder is used again.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the preferences");
    // The welcome pages were completed before: the app opens on its home page.
    file.write("{\"version\": 3, \"welcome_completed\": true}");
}

// Sets up a private profile and desktop, then makes one untimed-in-the-table first start, the
// measured starts, and one long idle run. The environment must be set before any child process
// starts, because children take a copy of it.
void runBench(const QStringList& args)
{
    int starts = 5;
    int idleSeconds = 60;
    int settleSeconds = 10;
    int top = 0;
    QString keep;
    QString appPath = QStringLiteral(LOOMTIDE_APP_PATH);
    // The first argument is the program's own name. An option that needs a value but comes last
    // fails its size test and ends in the usage error.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--starts") && i + 1 < args.size())
            starts = args[++i].toInt();
        else if (args[i] == QStringLiteral("--idle-seconds") && i + 1 < args.size())
            idleSeconds = args[++i].toInt();
        else if (args[i] == QStringLiteral("--settle") && i + 1 < args.size())
            settleSeconds = args[++i].toInt();
        else if (args[i] == QStringLiteral("--full"))
            idleSeconds = 300;
        else if (args[i] == QStringLiteral("--keep") && i + 1 < args.size())
            keep = args[++i];
        else if (args[i] == QStringLiteral("--top") && i + 1 < args.size())
            top = args[++i].toInt();
        else if (args[i] == QStringLiteral("--app") && i + 1 < args.size())
            appPath = args[++i];
        else
            throw std::runtime_error("usage: startup_bench [--starts N] [--idle-seconds S] [--full] [--settle S] "
                                     "[--keep DIR] [--top N] [--app PATH]");
    }
    // toInt() gives 0 for text that is not a number, so "--starts x" means one start. The lower
    // limit on the idle time also keeps the scale below from dividing by zero.
    starts = std::max(starts, 1);
    idleSeconds = std::max(idleSeconds, 5);

    // Declared before the desktop and the apps, so the folder is removed only after the processes
    // that use it have ended.
    QTemporaryDir temporary;
    if (!temporary.isValid()) throw std::runtime_error("no temporary folder");
    const QString dir = keep.isEmpty() ? temporary.path() : QDir(keep).absolutePath();
    QDir().mkpath(dir);
    for (const char* sub : {"home", "data", "config", "cache"})
        QDir().mkpath(dir + QLatin1Char('/') + QLatin1String(sub));
    QDir().mkpath(dir + QStringLiteral("/run"));
    // The XDG rules ask for a runtime folder that only its owner can use.
    QFile::setPermissions(dir + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The app and the helpers see these folders instead of the user's own, so the benchmark
    // neither reads nor changes a real profile.
    qputenv("HOME", (dir + QStringLiteral("/home")).toUtf8());
    qputenv("XDG_DATA_HOME", (dir + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (dir + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (dir + QStringLiteral("/run")).toUtf8());
    // Makes Qt use the virtual X display even when the benchmark is run from a Wayland session.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The path repeats the organization and application names that the app sets, both Loomtide,
    // under XDG_DATA_HOME.
    writePreferences(dir + QStringLiteral("/data/Loomtide/Loomtide/preferences.json"));

    // Outlives the App objects declared after it, so the app ends while its display still exists.
    Desktop desktop(dir);

    std::printf("startup_bench: the app %s under Xvfb + openbox + trayer (logs in %s)\n", qPrintable(appPath),
                qPrintable(dir));
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    if (loadAverage.open(QIODevice::ReadOnly))
        std::printf("machine load average at start: %s", loadAverage.readAll().constData());
    {
        // The first start makes the device's identity (key and certificate) and the QML disk cache.
        App first(appPath, dir, QStringLiteral("first"), {QStringLiteral("-v")});
        // Allows twice the usual 30 seconds, since this start has the identity to make as well.
        const qint64 accepted = first.waitForLine(QStringLiteral("Server started"), 60000);
        std::printf("first start (makes the identity): server accepting %.1f ms after process start\n",
                    ms(accepted - first.startUs()));
        first.idle(1000);
    }

    std::vector<double> toWindowFrame, toHome, homeToListen, homeToAccept, toAccept;
    std::printf("\nlater starts (ms)        window frame  home frame  home->listen  home->accept  start->accept\n");
    for (int i = 0; i < starts; ++i) {
        // Leaving the loop body stops this instance before the next one starts. A start that finds
        // an instance already running shows that one and exits, so overlapping runs would measure
        // nothing.
        App app(appPath, dir, QStringLiteral("start-%1").arg(i + 1), {QStringLiteral("-v")});
        const qint64 windowFrame = app.waitForLine(QStringLiteral("Window drew its first frame"));
        const qint64 homeFrame = app.waitForLine(QStringLiteral("Home page drew its first frame"));
        const qint64 listen = app.waitForLine(QStringLiteral("Starting server..."));
        const qint64 accept = app.waitForLine(QStringLiteral("Server started"));
        toWindowFrame.push_back(ms(windowFrame - app.startUs()));
        toHome.push_back(ms(homeFrame - app.startUs()));
        // Negative if the server begins starting before the home page has drawn.
        homeToListen.push_back(ms(listen - homeFrame));
        // With the start at 1000000 us, the home frame at 1420000 and the accept at 1650000, the
        // row shows 420.0 for the home frame, 230.0 for home->accept and 650.0 for start->accept.
        homeToAccept.push_back(ms(accept - homeFrame));
        toAccept.push_back(ms(accept - app.startUs()));
        std::printf("  start %-2d               %8.1f    %8.1f      %8.1f      %8.1f       %8.1f\n", i + 1,
                    toWindowFrame.back(), toHome.back(), homeToListen.back(), homeToAccept.back(), toAccept.back());
        app.idle(500);
    }
    // Each column has its own median, possibly from different starts, so the medians need not add
    // up as a single row does.
    std::printf("  median                 %8.1f    %8.1f      %8.1f      %8.1f       %8.1f\n", median(toWindowFrame),
                median(toHome), median(homeToListen), median(homeToAccept), median(toAccept));
    std::printf("  (home->accept: from the home page's first frame to the server's HTTPS readiness probe answered)\n");

    // Idle: a plain start (no -v), left to settle, then closed to the tray.
    App app(appPath, dir, QStringLiteral("idle"), {});
    // This run has no -v, so the benchmark relies on the app logging this line at its default
    // level too.
    app.waitForLine(QStringLiteral("Server started"));
    const qint64 pid = app.pid();
    app.idle(settleSeconds * 1000);
    const Memory shown = memoryOf(pid);
    printTopMappings(pid, top, "window shown");
    const qint64 shownTicks0 = cpuTicks(pid);
    const qint64 shownSwitches0 = contextSwitches(pid);
    // The shown window is measured for at most 30 seconds, even with --full; only the hidden
    // period gets the whole idle time.
    const int shownSeconds = std::min(idleSeconds, 30);
    app.idle(shownSeconds * 1000);
    const qint64 shownTicks = cpuTicks(pid) - shownTicks0;
    const qint64 shownSwitches = contextSwitches(pid) - shownSwitches0;

    const QString window = mainWindow(pid);
    if (window.isEmpty()) throw std::runtime_error("no main window to close");
    // Here -i says the window is given by id rather than by title, and -c asks it to close as its
    // close button would. The app does not quit with its last window, so the process stays alive
    // for the readings below.
    run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window});
    Desktop::waitUntil([pid] { return mainWindow(pid).isEmpty(); }, 10000, "closing did not hide the window");
    app.idle(settleSeconds * 1000);
    const Memory hidden = memoryOf(pid);
    printTopMappings(pid, top, "hidden to the tray");

    // New starting values, taken after the second settling time, keep the work of closing the
    // window out of the hidden figures.
    const qint64 ticks0 = cpuTicks(pid);
    const qint64 switches0 = contextSwitches(pid);
    app.idle(idleSeconds * 1000);
    const qint64 ticks = cpuTicks(pid) - ticks0;
    const qint64 switches = contextSwitches(pid) - switches0;
    // A second reading after the idle period shows whether memory grows or shrinks while the app
    // does nothing.
    const Memory hiddenLater = memoryOf(pid);
    // Ticks per second: at 100, a difference of 45 ticks is 0.45 s of CPU time.
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const double cpuSeconds = static_cast<double>(ticks) / tick;
    // An idle time of 60 s gives a scale of 5, so 0.12 s of CPU is reported as 0.60 s for five
    // minutes.
    const double scale = 300.0 / idleSeconds;

    std::printf("\nidle resident memory (MiB)    RSS  anonymous  files\n");
    std::printf("  window shown          %8.1f %8.1f %8.1f\n", toMiB(shown.rss), toMiB(shown.anon), toMiB(shown.file));
    std::printf("  hidden to the tray    %8.1f %8.1f %8.1f\n", toMiB(hidden.rss), toMiB(hidden.anon),
                toMiB(hidden.file));
    std::printf("  hidden, %3d s later   %8.1f %8.1f %8.1f\n", idleSeconds, toMiB(hiddenLater.rss),
                toMiB(hiddenLater.anon), toMiB(hiddenLater.file));
    std::printf("  (%d s after the server started, and %d s after the window closed to the tray)\n", settleSeconds,
                settleSeconds);

    std::printf("\nidle CPU\n");
    std::printf("  window shown, %d s:    %.2f s CPU, %lld main-thread wake-ups\n", shownSeconds,
                static_cast<double>(shownTicks) / tick, static_cast<long long>(shownSwitches));
    std::printf("  hidden, %d s:          %.2f s CPU, %lld main-thread wake-ups\n", idleSeconds, cpuSeconds,
                static_cast<long long>(switches));
    if (idleSeconds == 300)
        std::printf("  hidden, 5 idle minutes: %.2f s CPU (measured over the full 5 minutes)\n", cpuSeconds);
    else
        std::printf("  hidden, 5 idle minutes: %.2f s CPU (scaled from %d s; --full measures all 5 minutes)\n",
                    cpuSeconds * scale, idleSeconds);
    app.stop();
}

} // namespace

int main(int argc, char* argv[])
{
    // Needed for the argument list and for QProcess. Its event loop is never started; the
    // benchmark uses blocking waits throughout.
    QCoreApplication application(argc, argv);
    // By the time the handler prints the message, unwinding has already stopped the app and the
    // helpers and removed the temporary folder.
    try {
        runBench(QCoreApplication::arguments());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "\nstartup_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
