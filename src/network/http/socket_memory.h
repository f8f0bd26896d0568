#pragma once

namespace loomtide {

// Keeps the memory that TLS sockets' buffers free on every flush in the process's heap instead of
// giving it back to the system at once. Streaming a body otherwise trims the heap each time the
// buffers drain and faults every page in again on the next write, which costs more than the
// encryption itself. Idempotent; called by the HTTP client and server.
void keepSocketBufferMemory();

} // namespace loomtide
