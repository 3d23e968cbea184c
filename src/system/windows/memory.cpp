// Memory hints on Windows. Large pages exist there only for memory allocated with them from the start
// (VirtualAlloc with MEM_LARGE_PAGES, which needs the "Lock pages in memory" privilege that ordinary users
// lack), so a buffer that is already allocated cannot be advised: the hint does nothing.
#include "system/memory.h"

#include <malloc.h>

#include <cstdlib>

namespace zelkon::sys {

void adviseHugePages(void*, std::size_t) {}

// The C runtime has no aligned allocation that free() releases (_aligned_malloc needs _aligned_free), and
// without huge pages the alignment would buy nothing: a plain block.
void* allocateHugePages(std::size_t bytes) {
    return std::malloc(bytes);
}

std::size_t allocationSize(const void* p, std::size_t) {
    // The C runtime's own size of the block, and the heap's header of two words before it.
    return ::_msize(const_cast<void*>(p)) + 2 * sizeof(void*);
}

}  // namespace zelkon::sys
