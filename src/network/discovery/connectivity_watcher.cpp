/*
 * Listens to the kernel's routing messages and turns each burst of them into one changed() signal.
 * start() opens and binds a non-blocking netlink socket, a notifier on the event loop calls
 * drain() when it is readable, and the destructor takes both down.
 */
#include "network/discovery/connectivity_watcher.h"

#include "core/util/log.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loomtide {

NetlinkConnectivityWatcher::NetlinkConnectivityWatcher(QObject* parent) : ConnectivityWatcher(parent)
{}

NetlinkConnectivityWatcher::~NetlinkConnectivityWatcher()
{
    // The notifier goes first, so it never watches a closed or reused descriptor.
    m_notifier.reset();
    if (m_fd >= 0) ::close(m_fd);
}

bool NetlinkConnectivityWatcher::start()
{
    if (m_fd >= 0) return true;
    // SOCK_NONBLOCK lets drain() read until nothing is left; a blocking socket would stall the
    // event loop there.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) {
        Logger::get(QStringLiteral("NetworkInfo"))
            .warning(QStringLiteral("Failed to watch connectivity"), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) < 0) {
        Logger::get(QStringLiteral("NetworkInfo"))
            .warning(QStringLiteral("Failed to watch connectivity"), QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    // Set only after bind succeeds, so a failed start can be tried again.
    m_fd = fd;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    return true;
}

void NetlinkConnectivityWatcher::drain()
{
    // The content does not matter: any link, address or route change means "look again".
    char buffer[16384];
    bool any = false;
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (n > 0) {
            any = true;
            continue;
        }
        // ENOBUFS: messages were lost, which is a change too.
        if (n < 0 && errno == ENOBUFS) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Usually EAGAIN: the queue is empty.
        break;
    }
    // Three queued messages give one signal.
    if (any) emit changed();
}

} // namespace loomtide
