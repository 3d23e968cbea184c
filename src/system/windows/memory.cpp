// Memory hints on Windows. Large pages exist there only for memory allocated with them from the start
// (VirtualAlloc with MEM_LARGE_PAGES, which needs the "Lock pages in memory" privilege that ordinary users
// lack), so a buffer that is already allocated cannot be advised: the hint does nothing.
#include "system/memory.h"

#include <malloc.h>
#include <windows.h>

#include <cstdlib>

namespace zelkon::sys {

void adviseHugePages(void*, std::size_t) {}

// The C runtime has no aligned allocation that free() releases (_aligned_malloc needs _aligned_free), and
// without huge pages the alignment would buy nothing: a plain block.
void* allocateHugePages(std::size_t bytes) {
    return std::malloc(bytes);
}

namespace detail {

void* mapPages(std::size_t bytes) noexcept {
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmapPages(void* p, std::size_t) noexcept {
    ::VirtualFree(p, 0, MEM_RELEASE);
}

// Decommitted pages keep their addresses but neither memory nor a place in the page file; touching them
// faults until they are committed again.
void dropPages(void* p, std::size_t bytes) noexcept {
    ::VirtualFree(p, bytes, MEM_DECOMMIT);
}

bool takePages(void* p, std::size_t bytes) noexcept {
    return ::VirtualAlloc(p, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

std::size_t systemPageBytes() noexcept {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwPageSize > 0 ? info.dwPageSize : 4096;
}

}  // namespace detail

std::size_t allocationSize(const void* p, std::size_t) {
    // The C runtime's own size of the block, and the heap's header of two words before it.
    return ::_msize(const_cast<void*>(p)) + 2 * sizeof(void*);
}

}  // namespace zelkon::sys
