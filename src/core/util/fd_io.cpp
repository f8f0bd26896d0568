/*
 * Moves bytes and open descriptors between processes with plain system calls. Plain writes loop
 * until all bytes are out, while sending and receiving handle one message per call, its
 * descriptors travelling as SCM_RIGHTS control data. Both directions size their control buffer by
 * one shared limit.
 */
#include "core/util/fd_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace loomtide {

namespace {

constexpr std::size_t kMaxFds = 4;

} // namespace

bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        // A write may take only part of the data, so the loop goes on from there; each request is
        // capped at 1 GiB.
        const ssize_t written = ::write(fd, data, size_t(std::min<qint64>(size, qint64(1) << 30)));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

bool sendWithFds(int socket, const void* data, std::size_t size, std::initializer_list<int> fds)
{
    if (fds.size() > kMaxFds) return false;
    iovec io{const_cast<void*>(data), size};
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int) * kMaxFds)] = {};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    if (fds.size() > 0) {
        header.msg_control = space;
        // The buffer length counts trailing padding and cmsg_len does not: for one descriptor on
        // 64-bit Linux, 24 against 20 bytes.
        header.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* part = CMSG_FIRSTHDR(&header);
        part->cmsg_level = SOL_SOCKET;
        part->cmsg_type = SCM_RIGHTS;
        part->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(part), fds.begin(), sizeof(int) * fds.size());
    }
    ssize_t sent = -1;
    do {
        // Without MSG_NOSIGNAL, a peer that has closed its end could kill the process with
        // SIGPIPE.
        sent = ::sendmsg(socket, &header, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == ssize_t(size);
}

ReceivedMessage receiveWithFds(int socket, char* data, std::size_t capacity, int flags)
{
    ReceivedMessage out;
    iovec io{data, capacity};
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int) * kMaxFds)];
    msghdr header{};
    do {
        // recvmsg overwrites the header's lengths and flags, so each try starts from a fresh one.
        header = msghdr{};
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = space;
        header.msg_controllen = sizeof(space);
        out.size = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC | flags);
    } while (out.size < 0 && errno == EINTR);
    if (out.size <= 0) return out;
    // Descriptors that arrived with a cut message are still collected, as they are already open
    // here and the caller must close them.
    out.truncated = (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    for (cmsghdr* part = CMSG_FIRSTHDR(&header); part; part = CMSG_NXTHDR(&header, part)) {
        if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof(int));
            out.fds.push_back(fd);
        }
    }
    return out;
}

} // namespace loomtide
