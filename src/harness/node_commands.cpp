/*
 * Turns the bytes on stdin into running commands. StdinLineReader collects what it reads until a
 * newline completes a line and passes the line to its callback; NodeCommands splits a line into
 * words, looks the first one up in its table and awaits the handler with the rest. The two share
 * no state, so their owner connects them. A std::exception from a handler becomes an output line,
 * so one failed command doesn't stop the next.
 */
#include "harness/node_commands.h"

#include "core/util/error.h"

#include <unistd.h>

namespace loomtide {

NodeCommands::NodeCommands(Output output) : m_output(std::move(output))
{}

void NodeCommands::add(const QString& name, const QString& usage, Handler handler)
{
    // Adding a name again replaces its earlier entry.
    m_entries[name] = Entry{usage, std::move(handler)};
}

QStringList NodeCommands::splitArguments(const QString& line)
{
    QStringList out;
    QString current;
    bool quoted = false;
    bool inWord = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            // A quote alone begins a word, so a pair with nothing between them gives an empty
            // argument.
            inWord = true;
        } else if (c.isSpace() && !quoted) {
            if (inWord) out << current;
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inWord) out << current;
    return out;
}

QCoro::Task<> NodeCommands::dispatch(const QString& line)
{
    QStringList args = splitArguments(line);
    if (args.isEmpty()) co_return;
    const QString name = args.takeFirst();
    const auto it = m_entries.find(name);
    if (it == m_entries.end()) {
        m_output(QStringLiteral("error: unknown command ") + name);
        co_return;
    }
    try {
        // args lives in this coroutine's frame, so the handler's reference to it holds across
        // suspensions.
        co_await it->second.handler(args);
    } catch (const std::exception& e) {
        m_output(QStringLiteral("error: ") + errorText(e));
    }
}

QString NodeCommands::help() const
{
    QStringList lines;
    for (const auto& [name, entry] : m_entries)
        lines << entry.usage;
    return lines.join(QLatin1Char('\n'));
}

StdinLineReader::StdinLineReader(std::function<void(const QString&)> onLine, std::function<void()> onEnd,
                                 QObject* parent)
    : QObject(parent), m_notifier(STDIN_FILENO, QSocketNotifier::Read), m_onLine(std::move(onLine)),
      m_onEnd(std::move(onEnd))
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &StdinLineReader::readAvailable);
}

void StdinLineReader::readAvailable()
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        m_notifier.setEnabled(false);
        // Input that ends without a newline still yields its last line, before onEnd runs.
        if (!m_partial.isEmpty()) m_onLine(QString::fromUtf8(std::exchange(m_partial, {})));
        m_onEnd();
        return;
    }
    m_partial.append(buffer, n);
    qsizetype newline;
    while ((newline = m_partial.indexOf('\n')) >= 0) {
        const QByteArray line = m_partial.left(newline);
        m_partial.remove(0, newline + 1);
        // Decoding waits for the whole line, so a UTF-8 character split between two reads stays
        // intact.
        m_onLine(QString::fromUtf8(line).trimmed());
    }
}

} // namespace loomtide
