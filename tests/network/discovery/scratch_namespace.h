#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace loomtide::test {

// A network namespace of its own for one test, held open by a sleeping child. The test thread can
// enter it, so sockets and interface lists made meanwhile belong to it, and commands run inside it.
// Refuses to work outside the test namespace of scripts/test, so nothing touches a real network.
class ScratchNamespace {
public:
    ScratchNamespace();
    ~ScratchNamespace();
    ScratchNamespace(const ScratchNamespace&) = delete;
    ScratchNamespace& operator=(const ScratchNamespace&) = delete;

    // Empty when namespaces can be made here, else why not.
    static QString unavailableReason();

    bool isValid() const { return m_nsFd >= 0; }
    qint64 pid() const;
    // Runs a command inside; returns its exit code.
    int exec(const QStringList& command, QString* output = nullptr) const;
    // Moves the calling thread in and out.
    void enter() const;
    void leave() const;

private:
    std::unique_ptr<QProcess> m_holder;
    int m_nsFd = -1;
    int m_originalFd = -1;
};

// Enters a namespace for the scope.
class InsideNamespace {
public:
    explicit InsideNamespace(const ScratchNamespace& ns) : m_ns(ns) { m_ns.enter(); }
    ~InsideNamespace() { m_ns.leave(); }

private:
    const ScratchNamespace& m_ns;
};

// Runs a command in the current namespace; returns its exit code.
int runHere(const QStringList& command, QString* output = nullptr);

} // namespace loomtide::test
