// Memory hints on POSIX systems: madvise where Linux offers transparent huge pages, and glibc's own
// count of an allocation's size.
#include "system/memory.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zelkon::sys {

void adviseHugePages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < 2 * kHugePageBytes) return;
    const auto from = (reinterpret_cast<std::uintptr_t>(p) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHugePageBytes - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

void* allocateHugePages(std::size_t bytes) {
    void* p = std::aligned_alloc(kHugePageBytes, bytes);
    if (p != nullptr) adviseHugePages(p, bytes);
    return p;
}

namespace detail {

void* mapPages(std::size_t bytes) noexcept {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void unmapPages(void* p, std::size_t bytes) noexcept {
    ::munmap(p, bytes);
}

// Anonymous pages dropped this way read as zeros again and are taken back by the first write.
void dropPages(void* p, std::size_t bytes) noexcept {
#if defined(__linux__)
    ::madvise(p, bytes, MADV_DONTNEED);
#else
    // Elsewhere a fresh mapping in place of the pages does the same.
    ::mmap(p, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
#endif
}

bool takePages(void*, std::size_t) noexcept {
    return true;
}

std::size_t systemPageBytes() noexcept {
    const long n = ::sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<std::size_t>(n) : 4096;
}

}  // namespace detail

std::size_t allocationSize([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t requested) {
#if defined(__GLIBC__)
    // The usable size, and the size word glibc keeps before every chunk.
    return ::malloc_usable_size(const_cast<void*>(p)) + sizeof(std::size_t);
#else
    // A typical allocator: a header word and rounding to two words.
    return requested + 2 * sizeof(std::size_t);
#endif
}

}  // namespace zelkon::sys
