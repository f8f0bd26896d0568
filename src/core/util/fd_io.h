#pragma once

#include <QtGlobal>
#include <cstddef>
#include <initializer_list>

namespace loomtide {

// Writes all of data to a descriptor, retrying on EINTR; false on any failure (errno tells why).
bool writeAll(int fd, const char* data, qint64 size);

// Sends one message on a Unix socket with the given descriptors attached (none for an empty list);
// true only when the whole message went.
bool sendWithFds(int socket, const void* data, std::size_t size, std::initializer_list<int> fds);

} // namespace loomtide
