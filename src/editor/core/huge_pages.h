// Large buffers filled right after they are allocated: a hint to back them with huge pages.
//
// Fresh memory costs one page fault per 4 KiB page; filling a 100 MB buffer that way costs several times
// the work done in it. Where the system offers transparent huge pages, a buffer advised before its first
// byte is written faults once per 2 MiB. Only a hint: where the system ignores it, nothing changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zelkon::editor {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Advises the whole 2 MiB pages inside [p, p + bytes); buffers under a few huge pages are left alone.
inline void adviseHugePages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < 2 * kHugePageBytes) return;
    const auto from = (reinterpret_cast<std::uintptr_t>(p) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHugePageBytes - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

// Reserves room for n bytes in s (not yet written) and advises it for huge pages.
inline void reserveHuge(std::string& s, std::size_t n) {
    if (n <= s.capacity()) return;
    s.reserve(n);
    adviseHugePages(s.data() + s.size(), s.capacity() - s.size());
}

}  // namespace zelkon::editor
