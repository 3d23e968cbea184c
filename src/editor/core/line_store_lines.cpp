// Line records and the shared buffers they point into: making and dropping the four kinds of record,
// growing a line in place as it is edited, cutting one short.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "editor/core/line_store_impl.h"
#include "system/memory.h"

namespace zelkon::editor {

namespace {

// Room for a line of n bytes that is being edited: an eighth more the first time (a loaded line of 50 MB
// gets 6 MB to type into), half as much again when that runs out.
std::size_t editRoom(std::size_t n, std::size_t had) {
    const std::size_t grown = had == 0 ? n + n / 8 + 64 : std::max(n, had + had / 2);
    return std::min<std::size_t>(grown, kLenMask);
}

}  // namespace

Rec LineStore::Impl::makeRec(std::string_view text, ChangeState s) {
    Rec r;
    if (text.size() > kLenMask) throw std::length_error("line too long");
    if (text.size() <= kInlineMax) {
        std::memset(r.inl, 0, kInlineMax);
        if (!text.empty()) std::memcpy(r.inl, text.data(), text.size());
        r.meta = makeMeta(text.size(), s, Kind::Inline);
        return r;
    }
    if (packing) {
        r.ptr = pack(text, written);
        r.meta = makeMeta(text.size(), s, Kind::Shared);
        return r;
    }
    char* p = static_cast<char*>(std::malloc(text.size()));
    if (p == nullptr) throw std::bad_alloc();
    std::memcpy(p, text.data(), text.size());
    ownedHeap += sys::allocationSize(p, text.size());
    r.ptr = p;
    r.meta = makeMeta(text.size(), s, Kind::Heap);
    return r;
}

void LineStore::Impl::dropRec(const Rec& r) noexcept {
    if (r.kind() == Kind::Heap) {
        ownedHeap -= sys::allocationSize(r.ptr, r.len());
        std::free(const_cast<char*>(r.ptr));
    } else if (r.kind() == Kind::Grown) {
        GrownHead* h = r.head();
        ownedHeap -= sys::allocationSize(h, sizeof(GrownHead) + h->capacity);
        std::free(h);
    } else if (r.kind() == Kind::Shared) {
        unref(pinOf(r.ptr), 1);
    }
    bytes -= static_cast<std::int64_t>(r.len());
}

Pin* LineStore::Impl::findPin(const char* p) const {
    // Commands alternate between two buffers (the loaded bytes and the chunk being filled): two are
    // remembered.
    if (lastPin < pins.size() && pins[lastPin]->holds(p)) return pins[lastPin].get();
    if (otherPin < pins.size() && pins[otherPin]->holds(p)) {
        std::swap(lastPin, otherPin);
        return pins[lastPin].get();
    }
    for (std::size_t k = 0; k < pins.size(); ++k)
        if (pins[k]->holds(p)) {
            otherPin = lastPin;
            lastPin = k;
            return pins[k].get();
        }
    return nullptr;
}

Pin* LineStore::Impl::pinOf(const char* p) const {
    Pin* pin = findPin(p);
    assert(pin != nullptr && "shared record outside every pin");
    return pin;
}

Pin* LineStore::Impl::pinFor(std::shared_ptr<const void> owner, const char* base, std::size_t size,
                             std::size_t held, sys::PageBuffer* pages) {
    for (const auto& p : pins)
        if (p->owner == owner) return p.get();
    growFor(pins, 1);
    auto pin = std::make_unique<Pin>();
    pin->base = base;
    pin->size = size;
    pin->held = held;
    pin->pages = pages;
    pin->owner = std::move(owner);
    pins.push_back(std::move(pin));
    return pins.back().get();
}

Pin* LineStore::Impl::pinFor(const std::shared_ptr<const std::string>& owner) {
    // A string in its own object holds no heap bytes.
    const std::size_t held = owner->capacity() > std::string().capacity() ? owner->capacity() + 1 : 0;
    return pinFor(owner, owner->data(), owner->size(), held, nullptr);
}

Pin* LineStore::Impl::pinFor(const std::shared_ptr<sys::PageBuffer>& owner) {
    return pinFor(owner, owner->data(), owner->size(), 0, owner.get());
}

const char* LineStore::Impl::pack(std::string_view text, detail::Packer& into, sys::PageBuffer* from,
                                  std::uint64_t at) {
    const std::size_t head = from != nullptr ? sizeof(std::uint64_t) : 0;
    if (into.chunk == nullptr || into.chunk->size - into.used < head + text.size() ||
        into.chunk->movedFrom != from) {
        // A new chunk, twice the last one up to a few huge pages; a longer line gets one of its own size.
        // Chunks are mappings of their own, so that each goes back to the system whole with its last line.
        const std::size_t size = std::max(into.next, head + text.size());
        auto owner = std::make_shared<sys::PageBuffer>();
        owner->reserve(size);
        owner->resize(owner->capacity());
        sys::adviseHugePages(owner->data(), owner->capacity());  // large chunks: fewer faults
        // A chunk counts the bytes written into it: the system gives memory to what is touched.
        Pin* fresh = pinFor(owner, owner->data(), owner->size(), 0, nullptr);
        fresh->lines = 1;  // the hold of the chunk being filled
        fresh->movedFrom = from;
        fresh->packed = from == nullptr;
        endPacking(into);
        into.chunk = fresh;
        into.next = std::min<std::size_t>(into.next * 2, 4 * sys::kHugePageBytes);
    }
    char* out = const_cast<char*>(into.chunk->base) + into.used;
    if (head > 0) std::memcpy(out, &at, head);
    std::memcpy(out + head, text.data(), text.size());
    into.used += head + text.size();
    into.chunk->held = into.used;
    ++into.chunk->lines;
    return out + head;
}

void LineStore::Impl::endPacking(detail::Packer& into) noexcept {
    if (into.chunk != nullptr) unref(std::exchange(into.chunk, nullptr), 1);
    into.used = 0;
}

void LineStore::Impl::dropPin(const Pin* pin) noexcept {
    for (std::size_t k = 0; k < pins.size(); ++k)
        if (pins[k].get() == pin) {
            pins.erase(pins.begin() + static_cast<std::ptrdiff_t>(k));
            lastPin = 0;
            otherPin = 0;
            return;
        }
}

void LineStore::Impl::unref(Pin* pin, std::int64_t n) noexcept {
    if (n == 0) return;
    pin->lines -= n;
    if (pin->lines == 0) dropPin(pin);
}

void LineStore::Impl::dropPinIfUnused(const Pin* pin) noexcept {
    for (const auto& p : pins)
        if (p.get() == pin && p->lines == 0) {
            dropPin(pin);
            return;
        }
}

void LineStore::Impl::editGrown(Rec& r, std::size_t offset, std::size_t len, std::string_view text,
                                std::size_t n) {
    if (n > r.capacity()) {
        // realloc keeps the old block when it fails, so the line is still as it was.
        GrownHead* h = r.head();
        const std::size_t had = h->capacity;
        const std::size_t before = sys::allocationSize(h, sizeof(GrownHead) + had);
        std::size_t room = editRoom(n, had);
        void* q = std::realloc(h, sizeof(GrownHead) + room);
        if (q == nullptr && room > n) q = std::realloc(h, sizeof(GrownHead) + (room = n));
        if (q == nullptr) throw std::bad_alloc();
        h = static_cast<GrownHead*>(q);
        h->capacity = room;
        sys::adviseHugePages(h, sizeof(GrownHead) + room);
        r.ptr = reinterpret_cast<const char*>(h + 1);
        ownedHeap += sys::allocationSize(h, sizeof(GrownHead) + room);
        ownedHeap -= before;
    }
    char* p = const_cast<char*>(r.ptr);
    const std::size_t tail = r.len() - offset - len;
    if (tail > 0 && text.size() != len) std::memmove(p + offset + text.size(), p + offset + len, tail);
    if (!text.empty()) std::memcpy(p + offset, text.data(), text.size());
    r.meta = makeMeta(n, r.state(), Kind::Grown);
    if (n < r.capacity() / 4 && r.capacity() > 256) {
        // Most of the line went: its room shrinks with it where the allocator can oblige.
        GrownHead* h = r.head();
        const std::size_t before = sys::allocationSize(h, sizeof(GrownHead) + h->capacity);
        const std::size_t room = editRoom(n, 0);
        if (void* q = std::realloc(h, sizeof(GrownHead) + room)) {
            h = static_cast<GrownHead*>(q);
            h->capacity = room;
            r.ptr = reinterpret_cast<const char*>(h + 1);
            ownedHeap += sys::allocationSize(h, sizeof(GrownHead) + room);
            ownedHeap -= before;
        }
    }
}

void LineStore::Impl::growFirst(Block& blk, std::size_t k, std::size_t offset, std::size_t len,
                                std::string_view text, std::size_t n) {
    ensureSpare();
    std::size_t room = editRoom(n, 0);
    // A long line goes to memory advised for huge pages, in whole huge pages: filling fresh memory is
    // mostly page faults.
    GrownHead* h = nullptr;
    if (sizeof(GrownHead) + room >= 2 * sys::kHugePageBytes) {
        const std::size_t size =
            (sizeof(GrownHead) + room + sys::kHugePageBytes - 1) & ~(sys::kHugePageBytes - 1);
        h = static_cast<GrownHead*>(sys::allocateHugePages(size));
        room = size - sizeof(GrownHead);
    } else {
        h = static_cast<GrownHead*>(std::malloc(sizeof(GrownHead) + room));
    }
    if (h == nullptr) throw std::bad_alloc();
    try {
        makeRecords(blk);
    } catch (...) {
        std::free(h);
        throw;
    }
    h->capacity = room;
    Rec& r = blk.recs[k];
    const std::string_view cur = r.view();  // a short line moved into its record
    detail::writeReplaced(reinterpret_cast<char*>(h + 1), cur, offset, len, text);
    const ChangeState st = r.state();
    dropRec(r);
    bytes += static_cast<std::int64_t>(cur.size());  // dropRec took the old length off
    r.ptr = reinterpret_cast<const char*>(h + 1);
    r.meta = makeMeta(n, st, Kind::Grown);
    ownedHeap += sys::allocationSize(h, sizeof(GrownHead) + room);
}

void LineStore::Impl::cutRec(Rec& r, std::size_t n) noexcept {
    const std::size_t len = r.len();
    const ChangeState st = r.state();
    Kind kind = r.kind();
    if (kind == Kind::Inline) {
        std::memset(r.inl + n, 0, kInlineMax - n);
    } else if (kind == Kind::Heap) {
        char* p = const_cast<char*>(r.ptr);
        ownedHeap -= sys::allocationSize(p, len);
        if (n <= kInlineMax) {
            std::memset(r.inl, 0, kInlineMax);
            std::memcpy(r.inl, p, n);
            std::free(p);
            kind = Kind::Inline;
        } else {
            // A line cut to a small part of a large allocation gives the rest back where the allocator
            // can shrink in place; otherwise it keeps the block.
            if (n < len / 2)
                if (void* q = std::realloc(p, n)) p = static_cast<char*>(q);
            r.ptr = p;
            ownedHeap += sys::allocationSize(p, n);
        }
    } else if (kind == Kind::Grown) {
        // The room stays for the typing that usually follows; a line cut to a small part of it gives the
        // rest back as above.
        GrownHead* h = r.head();
        if (n <= kInlineMax) {
            ownedHeap -= sys::allocationSize(h, sizeof(GrownHead) + h->capacity);
            const char* p = r.ptr;  // the record's bytes are about to hold the text
            std::memset(r.inl, 0, kInlineMax);
            std::memcpy(r.inl, p, n);
            std::free(h);
            kind = Kind::Inline;
        } else if (n < h->capacity / 4) {
            ownedHeap -= sys::allocationSize(h, sizeof(GrownHead) + h->capacity);
            if (void* q = std::realloc(h, sizeof(GrownHead) + n)) {
                h = static_cast<GrownHead*>(q);
                h->capacity = n;
            }
            r.ptr = reinterpret_cast<const char*>(h + 1);
            ownedHeap += sys::allocationSize(h, sizeof(GrownHead) + h->capacity);
        }
    }
    r.meta = makeMeta(n, st, kind);
}

bool LineStore::Impl::rewriteInPlace(std::int64_t i, std::string_view text) noexcept {
    const Loc l = locate(i);
    Block& blk = blockAt(l);
    if (blk.compact()) return false;
    Rec& r = blk.recs[static_cast<std::size_t>(i - l.start)];
    const std::size_t was = r.len();
    if (text.size() <= kInlineMax) {
        Rec fresh;
        std::memset(fresh.inl, 0, kInlineMax);
        if (!text.empty()) std::memmove(fresh.inl, text.data(), text.size());
        fresh.meta = makeMeta(text.size(), r.state(), Kind::Inline);
        dropRec(r);
        r = fresh;
    } else if (r.kind() == Kind::Heap && text.size() <= was) {
        char* p = const_cast<char*>(r.ptr);
        ownedHeap -= sys::allocationSize(p, was);
        std::memmove(p, text.data(), text.size());
        ownedHeap += sys::allocationSize(p, text.size());
        bytes -= static_cast<std::int64_t>(was);
        r.meta = makeMeta(text.size(), r.state(), Kind::Heap);
    } else if (r.kind() == Kind::Shared && text.size() <= was && findPin(r.ptr)->packed) {
        // A line of a packed chunk owns its bytes there, as a heap line does.
        std::memmove(const_cast<char*>(r.ptr), text.data(), text.size());
        bytes -= static_cast<std::int64_t>(was);
        r.meta = makeMeta(text.size(), r.state(), Kind::Shared);
    } else if (r.kind() == Kind::Grown && text.size() <= r.capacity()) {
        std::memmove(const_cast<char*>(r.ptr), text.data(), text.size());
        bytes -= static_cast<std::int64_t>(was);
        r.meta = makeMeta(text.size(), r.state(), Kind::Grown);
    } else {
        return false;
    }
    bytes += static_cast<std::int64_t>(text.size());
    blk.bytes += static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(was);
    return true;
}

}  // namespace zelkon::editor
