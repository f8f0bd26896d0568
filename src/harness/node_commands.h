#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace loomtide {

// The headless node's command table: one command per stdin line, answers on stdout.
// Every command lives here so tests/e2e/README.md can list them from one place.
class NodeCommands {
public:
    using Handler = std::function<QCoro::Task<>(const QStringList& args)>;
    using Output = std::function<void(const QString& line)>;

    explicit NodeCommands(Output output);

    void add(const QString& name, const QString& usage, Handler handler);
    // Splits the line on blanks (double quotes group words) and runs its command; failures are
    // answered as "error: <text>", unknown commands as "error: unknown command <name>".
    QCoro::Task<> dispatch(const QString& line);
    QString help() const;
    static QStringList splitArguments(const QString& line);

private:
    struct Entry {
        QString usage;
        Handler handler;
    };
    Output m_output;
    std::map<QString, Entry> m_entries;
};

// Reads stdin line by line on the event loop and hands each line on; EOF calls onEnd.
class StdinLineReader : public QObject {
    Q_OBJECT
public:
    StdinLineReader(std::function<void(const QString&)> onLine, std::function<void()> onEnd, QObject* parent = nullptr);

private:
    void readAvailable();

    QSocketNotifier m_notifier;
    QByteArray m_partial;
    std::function<void(const QString&)> m_onLine;
    std::function<void()> m_onEnd;
};

} // namespace loomtide
