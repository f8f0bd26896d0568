#include "network/http/socket_memory.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace loomtide {

namespace {
// Blocks up to this size come from the heap: a socket's buffers and body chunks of a few MiB.
constexpr int kHeapBlockLimit = 4 * 1024 * 1024;
// Freed memory above this much at the top of the heap goes back to the system.
constexpr int kTrimThreshold = 32 * 1024 * 1024;
} // namespace

void keepSocketBufferMemory()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        // Fixed values end glibc's own adjustment, which starts at 128 KiB and leaves a socket's
        // buffers bouncing between the heap's top and the system.
        mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
        mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    });
#endif
}

} // namespace loomtide
