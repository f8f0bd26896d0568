#pragma once

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <atomic>

namespace loomtide::test {

// A port a test's server can take a moment later. Chosen below the kernel's ephemeral range
// (32768-60999), from which every port-0 listener and every client draws, so none of those can take
// it in between; and never the same one twice in a process, so two servers set up together (or a
// test's and the one before it, still closing) never get one port.
inline int freePort()
{
    constexpr int kFirst = 20000;
    constexpr int kCount = 12000;
    static std::atomic<int> next{int(QRandomGenerator::global()->bounded(kCount))};
    for (;;) {
        const int port = kFirst + next.fetch_add(1) % kCount;
        QTcpServer probe;
        if (probe.listen(QHostAddress::AnyIPv4, quint16(port))) return port;
    }
}

} // namespace loomtide::test
