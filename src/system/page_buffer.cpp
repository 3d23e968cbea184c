// Page buffers: the bookkeeping of pages given back, the same on every system; the mapping itself is the
// platform's (posix/memory.cpp, windows/memory.cpp).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "system/memory.h"

namespace zelkon::sys {

// Keeps one growable block of mapped pages plus a flag for each page that tells whether its memory
// was handed back. giveBack() drops whole pages and sets their flags, and takeBack() claims them
// again, which rewrite() does before it copies into the block. reserve() moves everything to a
// larger mapping with the flags intact. Throughout, givenPages_ equals the number of set flags,
// and given_ has one entry per page of capacity_.
std::size_t PageBuffer::pageBytes() noexcept {
    static const std::size_t bytes = detail::systemPageBytes();
    return bytes;
}

PageBuffer::~PageBuffer() {
    reset();
}

PageBuffer::PageBuffer(PageBuffer&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)),
      size_(std::exchange(o.size_, 0)),
      capacity_(std::exchange(o.capacity_, 0)),
      given_(std::move(o.given_)),
      givenPages_(std::exchange(o.givenPages_, 0)) {
    // A moved-from vector has unspecified contents, so clearing it makes the flags match the zero
    // capacity.
    o.given_.clear();
}

PageBuffer& PageBuffer::operator=(PageBuffer&& o) noexcept {
    // Without this test, a self-move would unmap the very pages it is meant to keep.
    if (this != &o) {
        reset();
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
        capacity_ = std::exchange(o.capacity_, 0);
        given_ = std::move(o.given_);
        o.given_.clear();
        givenPages_ = std::exchange(o.givenPages_, 0);
    }
    return *this;
}

void PageBuffer::reset() noexcept {
    if (data_ != nullptr) detail::unmapPages(data_, capacity_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    given_.clear();
    givenPages_ = 0;
}

void PageBuffer::reserve(std::size_t n) {
    if (n <= capacity_) return;
    const std::size_t page = pageBytes();
    // Keeps the rounding below from wrapping around.
    if (n > SIZE_MAX - page) throw std::bad_alloc();
    // Rounds up to whole pages: with 4096-byte pages, 5000 gives 9095 / 4096 = 2 pages, 8192
    // bytes.
    const std::size_t bytes = (n + page - 1) / page * page;
    auto* p = static_cast<char*>(detail::mapPages(bytes));
    if (p == nullptr) throw std::bad_alloc();
    // The flags grow while the old block is still untouched, so a failed allocation leaves the
    // buffer as it was.
    try {
        std::vector<bool> more(bytes / page, false);
        for (std::size_t k = 0; k < given_.size(); ++k) more[k] = given_[k];
        given_.swap(more);
    } catch (...) {
        detail::unmapPages(p, bytes);
        throw;
    }
    // Not advised for huge pages: where a virtual machine hands free memory back to its host, a fresh
    // 2 MiB page costs the host's faults on all of it (see sys::readFile).
    // The bytes move over page by page; pages given back stay given back at the new place.
    std::vector<bool> given = std::move(given_);
    // Saved here because reset() zeroes both members.
    const std::size_t size = size_;
    const std::size_t givenPages = givenPages_;
    for (std::size_t k = 0; k * page < size; ++k) {
        const std::size_t n = std::min(page, size - k * page);
        if (!given[k]) {
            std::memcpy(p + k * page, data_ + k * page, n);
        } else if (n == page) {
            detail::dropPages(p + k * page, page);
        }
    }
    reset();
    data_ = p;
    size_ = size;
    capacity_ = bytes;
    given_ = std::move(given);
    givenPages_ = givenPages;
}

void PageBuffer::giveBack(const char* p, std::size_t n) noexcept {
    if (data_ == nullptr || p < data_ || n == 0) return;
    const std::size_t page = pageBytes();
    const auto from = static_cast<std::size_t>(p - data_);
    if (from >= capacity_) return;
    const std::size_t to = std::min(capacity_, from + n);
    // Rounds inward, sparing neighbours' bytes: with 4096-byte pages, offsets 5000 to 15000 give
    // first 2 and last 3, so only page 2 goes.
    std::size_t first = (from + page - 1) / page;
    const std::size_t last = to / page;  // pages [first, last) lie wholly inside
    while (first < last) {
        if (given_[first]) {
            ++first;
            continue;
        }
        // Joins neighbouring pages into one call; those already flagged are skipped, so none is
        // counted twice.
        std::size_t end = first;
        while (end < last && !given_[end]) given_[end++] = true;
        detail::dropPages(data_ + first * page, (end - first) * page);
        givenPages_ += end - first;
        first = end;
    }
}

bool PageBuffer::rewrite(const char* p, std::string_view bytes) noexcept {
    if (!takeBack(p, bytes.size())) return false;
    if (!bytes.empty()) std::memcpy(data_ + (p - data_), bytes.data(), bytes.size());
    return true;
}

bool PageBuffer::takeBack(const char* p, std::size_t n) noexcept {
    if (n == 0 || givenPages_ == 0) return true;
    const std::size_t page = pageBytes();
    const auto from = static_cast<std::size_t>(p - data_);
    // Rounds outward, unlike giveBack(): a page touched by even one byte must be back before it is
    // written.
    for (std::size_t k = from / page; givenPages_ > 0 && k * page < from + n; ++k) {
        if (!given_[k]) continue;
        // On failure, pages already taken back stay so, with flags and count still in agreement.
        if (!detail::takePages(data_ + k * page, page)) return false;
        given_[k] = false;
        --givenPages_;
    }
    return true;
}

bool PageBuffer::givenBack(const char* p) const noexcept {
    if (data_ == nullptr || p < data_ || p >= data_ + capacity_) return false;
    return given_[static_cast<std::size_t>(p - data_) / pageBytes()];
}

}  // namespace zelkon::sys
