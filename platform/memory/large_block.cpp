#include "platform/memory/large_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace qvmem {

void AdviseLargeBlock(void* start, size_t bytes) {
    if (!start || bytes < kLargeBlock) {
        return;
    }
    // The advice takes whole pages: those wholly inside the block.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(start);
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t end = (begin + bytes) & ~(page - 1);
    if (end > first) {
        // A refusal (no huge pages here) leaves the block as it was.
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
}

}  // namespace qvmem
