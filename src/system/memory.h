// Memory hints for the editing core's large buffers, and the true heap cost of an allocation.
//
// Fresh memory costs one page fault per 4 KiB page; filling a 100 MB buffer that way costs several times
// the work done in it. Where the system offers transparent huge pages, a buffer advised before its first
// byte is written faults once per 2 MiB. Only a hint: where the system ignores it, nothing changes.
#pragma once

#include <cstddef>
#include <string>

namespace zelkon::sys {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Advises the whole 2 MiB pages inside [p, p + bytes) for huge pages; buffers under a few huge pages are
// left alone.
void adviseHugePages(void* p, std::size_t bytes);

// A block of `bytes` (a multiple of kHugePageBytes) for a large buffer, aligned to a huge page and advised
// for huge pages where the system has them; nullptr when there is no memory for it. std::free releases it.
void* allocateHugePages(std::size_t bytes);

// Reserves room for n bytes in s (not yet written) and advises it for huge pages.
inline void reserveHuge(std::string& s, std::size_t n) {
    if (n <= s.capacity()) return;
    s.reserve(n);
    adviseHugePages(s.data() + s.size(), s.capacity() - s.size());
}

// Heap bytes that the block p, allocated with malloc(requested), really takes: what the allocator
// reports plus its bookkeeping where it tells, an estimate elsewhere.
std::size_t allocationSize(const void* p, std::size_t requested);

}  // namespace zelkon::sys
