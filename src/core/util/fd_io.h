#pragma once

#include <QtGlobal>
#include <cstddef>
#include <initializer_list>
#include <sys/types.h>
#include <vector>

namespace loomtide {

// Writes all of data to a descriptor, retrying on EINTR; false on any failure (errno tells why).
bool writeAll(int fd, const char* data, qint64 size);

// Sends one message on a Unix socket with the given descriptors attached (none for an empty list);
// true only when the whole message went.
bool sendWithFds(int socket, const void* data, std::size_t size, std::initializer_list<int> fds);

// One message received from a Unix socket: its size (0 at the end of the stream, -1 on an error, with
// errno set), whether it or its descriptors were cut, and the descriptors that came with it, each
// close-on-exec and now the caller's.
struct ReceivedMessage {
    ssize_t size = -1;
    bool truncated = false;
    std::vector<int> fds;
};

// Receives one message into data, retrying on EINTR; flags go to recvmsg besides MSG_CMSG_CLOEXEC.
ReceivedMessage receiveWithFds(int socket, char* data, std::size_t capacity, int flags = 0);

} // namespace loomtide
