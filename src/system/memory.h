// Memory hints for the editing core's large buffers, and the true heap cost of an allocation.
//
// Fresh memory costs one page fault per 4 KiB page; filling a 100 MB buffer that way costs several times
// the work done in it. Where the system offers transparent huge pages, a buffer advised before its first
// byte is written faults once per 2 MiB. Only a hint: where the system ignores it, nothing changes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// Bytes in memory of the program's own anonymous mapping, page by page. Pages that nothing reads any
// more go back to the system (giveBack) while the buffer keeps its addresses; writing there again first
// takes the pages back (rewrite). Loaded files live here, so that the ranges no line points into any
// more cost no memory. Moving keeps the addresses; the buffer is unmapped when it goes.
class PageBuffer {
  public:
    PageBuffer() noexcept = default;
    ~PageBuffer();
    PageBuffer(PageBuffer&& o) noexcept;
    PageBuffer& operator=(PageBuffer&& o) noexcept;
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    char* data() noexcept { return data_; }
    const char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    std::string_view view() const noexcept { return {data_, size_}; }

    // Room for n bytes: a larger mapping (not advised for huge pages) that takes the bytes over,
    // at new addresses. Throws std::bad_alloc when the system has no memory for it.
    void reserve(std::size_t n);
    // The first n bytes count (n <= capacity()); bytes past the old size are zero in fresh pages.
    void resize(std::size_t n) noexcept { size_ = n < capacity_ ? n : capacity_; }

    // Gives the whole pages inside [p, p + n) back to the system; their bytes are lost until rewritten.
    void giveBack(const char* p, std::size_t n) noexcept;
    // Puts bytes at p (inside the buffer), first taking back the pages given back under them. False,
    // with nothing written, when the system has no memory for them.
    bool rewrite(const char* p, std::string_view bytes) noexcept;
    // Takes back the pages given back under [p, p + n) (inside the buffer), before bytes are written there
    // directly. False when the system has no memory for them (some may have been taken back).
    bool takeBack(const char* p, std::size_t n) noexcept;
    // Bytes of the mapping the system still gives the buffer.
    std::size_t residentBytes() const noexcept { return capacity_ - givenPages_ * pageBytes(); }
    // Whether the page holding p was given back and not written since.
    bool givenBack(const char* p) const noexcept;

    static std::size_t pageBytes() noexcept;

  private:
    void reset() noexcept;

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // whole pages
    std::vector<bool> given_;   // per page: given back
    std::size_t givenPages_ = 0;
};

namespace detail {
// The platform's side of PageBuffer: fresh zeroed pages (nullptr when none), unmapping them, giving
// pages back, and taking them back before they are written (false when there is no memory).
void* mapPages(std::size_t bytes) noexcept;
void unmapPages(void* p, std::size_t bytes) noexcept;
void dropPages(void* p, std::size_t bytes) noexcept;
bool takePages(void* p, std::size_t bytes) noexcept;
std::size_t systemPageBytes() noexcept;
}  // namespace detail

// Heap bytes that the block p, allocated with malloc(requested), really takes: what the allocator
// reports plus its bookkeeping where it tells, an estimate elsewhere.
std::size_t allocationSize(const void* p, std::size_t requested);

}  // namespace zelkon::sys
