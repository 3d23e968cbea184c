// The loaded bytes page by page: packed chunks for the lines whole-document commands write, the pages
// lines still read, and giving back the others.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "editor/core/line_store_impl.h"

namespace zelkon::editor {

namespace {

// The entry of use for pin's buffer, nullptr when pin is no page buffer (or, for another store, one the
// document does not read).
PageUse::Buffer* entryOf(PageUse& use, const Pin* pin, bool make) {
    if (pin == nullptr || pin->pages == nullptr) return nullptr;
    for (auto& b : use.buffers)
        if (b.pages == pin->pages) return &b;
    if (!make) return nullptr;
    const std::size_t pages = pin->pages->capacity() / sys::PageBuffer::pageBytes();
    PageUse::Buffer& b = use.buffers.emplace_back();
    b.owner = pin->owner;
    b.pages = pin->pages;
    b.base = pin->pages->data();
    b.end = b.base + pin->pages->size();
    b.shift = static_cast<unsigned>(std::countr_zero(sys::PageBuffer::pageBytes()));
    b.used.assign(pages, 0);
    b.kept.assign(pages, false);
    return &b;
}

// The entry of the buffer holding p, nullptr when none does: a test of the address alone.
PageUse::Buffer* useOf(PageUse& use, const char* p) {
    for (auto& b : use.buffers)
        if (p >= b.base && p < b.end) return &b;
    return nullptr;
}

// Calls fn(page, bytes) for each page that [p, p + n) of buffer b covers.
template <class Fn>
void eachPage(const PageUse::Buffer& b, const char* p, std::size_t n, Fn&& fn) {
    const auto from = static_cast<std::size_t>(p - b.base);
    const std::size_t to = from + n;
    const std::size_t last = (to - 1) >> b.shift;
    std::size_t k = from >> b.shift;
    if (k == last) {  // most lines lie on one page
        fn(k, n);
        return;
    }
    for (; k <= last; ++k) fn(k, std::min(to, (k + 1) << b.shift) - std::max(from, k << b.shift));
}

void note(PageUse::Buffer& b, std::string_view t, bool document) {
    if (t.empty()) return;
    if (document) {
        eachPage(b, t.data(), t.size(),
                 [&](std::size_t k, std::size_t n) { b.used[k] += static_cast<std::uint32_t>(n); });
    } else {
        eachPage(b, t.data(), t.size(), [&](std::size_t k, std::size_t) { b.kept[k] = true; });
    }
}

}  // namespace

void LineStore::setPacking(bool on) noexcept {
    if (impl_ == movedFrom()) return;
    impl_->packing = on;
    if (!on) impl_->endPacking(impl_->written);
}

sys::PageBuffer* LineStore::pagesOf(std::int64_t i) const {
    if (i < 0 || i >= impl_->total) return nullptr;
    const Impl& d = *impl_;
    const Loc l = d.locate(i);
    const Block& blk = d.blockAt(l);
    if (blk.compact()) return blk.pin->pages;
    const Rec& r = blk.recs[static_cast<std::size_t>(i - l.start)];
    if (r.kind() != Kind::Shared) return nullptr;
    const Pin* pin = d.findPin(r.ptr);
    return pin != nullptr ? pin->pages : nullptr;
}

char* LineStore::bytesInPlace(std::int64_t i, ChangeState s, std::size_t& length) {
    if (i < 0 || i >= impl_->total) return nullptr;
    Impl& d = *impl_;
    const Loc l = d.locate(i);
    Block& blk = d.blockAt(l);
    const auto k = static_cast<std::size_t>(i - l.start);
    if (blk.compact()) {
        const Pin* pin = blk.pin;
        if (pin->pages == nullptr || pin->movedFrom != nullptr || pin->packed) return nullptr;
        const std::size_t slot = blk.slotOf(k);
        const std::string_view t = blk.slotText(slot);
        std::uint8_t& m = blk.meta[slot];
        m = static_cast<std::uint8_t>((m & ~kStateBits) | static_cast<std::uint8_t>(s));
        blk.bytes += 0;  // the block's characters are counted again
        length = t.size();
        return const_cast<char*>(t.data());
    }
    Rec& r = blk.recs[k];
    if (r.kind() != Kind::Shared) return nullptr;
    const Pin* pin = d.findPin(r.ptr);
    if (pin == nullptr || pin->pages == nullptr || pin->movedFrom != nullptr || pin->packed) return nullptr;
    r.setState(s);
    blk.bytes += 0;
    length = r.len();
    return const_cast<char*>(r.ptr);
}

std::shared_ptr<const void> LineStore::ownerOf(const sys::PageBuffer* pages) const {
    for (const auto& pin : impl_->pins)
        if (pin->pages == pages) return pin->owner;
    return {};
}

void LineStore::setLineAt(std::int64_t i, std::string_view text, const std::shared_ptr<const void>& owner,
                          sys::PageBuffer* pages, std::size_t at) {
    if (i < 0 || i >= impl_->total) return;
    // Short lines too: a view keeps the line's place, so that its block can be compact again.
    if (text.empty() || !owner || !pages->rewrite(pages->data() + at, text)) {
        setLine(i, text);
        return;
    }
    Impl& d = *impl_;
    d.ensureSpare();
    Pin* pin = d.findPin(pages->data() + at);
    if (pin == nullptr || pin->pages != pages) pin = d.pinFor(owner, pages->data(), pages->size(), 0, pages);
    const Loc l = d.locate(i);
    Block& blk = d.blockAt(l);
    try {
        d.makeRecords(blk);
    } catch (...) {
        d.dropPinIfUnused(pin);
        throw;
    }
    Rec& old = blk.recs[static_cast<std::size_t>(i - l.start)];
    Rec fresh;
    fresh.ptr = pages->data() + at;
    fresh.meta = makeMeta(text.size(), old.state(), Kind::Shared);
    ++pin->lines;
    blk.bytes += static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(old.len());
    d.dropRec(old);
    old = fresh;
    d.bytes += static_cast<std::int64_t>(text.size());
}

namespace {

// How many of the pages under [p, p + n) of buf are given back (no store reads a byte there), of how many.
std::pair<std::size_t, std::size_t> givenBackPages(const sys::PageBuffer& buf, const char* p, std::size_t n) {
    const std::size_t page = sys::PageBuffer::pageBytes();
    const auto from = static_cast<std::size_t>(p - buf.data());
    std::size_t given = 0;
    std::size_t all = 0;
    for (std::size_t k = from / page; k * page < from + std::max<std::size_t>(n, 1); ++k, ++all)
        given += buf.givenBack(buf.data() + k * page) ? 1 : 0;
    return {given, all};
}

}  // namespace

bool LineStore::Impl::placeViews(Block& blk, std::vector<const char*>& at) noexcept {
    const Rec* recs = blk.recs;
    const std::size_t n = blk.size;
    // The buffer the block's first view is a view of, or was moved off.
    std::size_t first = 0;
    while (first < n && recs[first].kind() == Kind::Inline) ++first;
    if (first == n || recs[first].kind() != Kind::Shared) return false;
    const Pin* firstPin = findPin(recs[first].ptr);
    sys::PageBuffer* buf = firstPin->pages != nullptr ? firstPin->pages : firstPin->movedFrom;
    if (buf == nullptr) return false;
    const char* const lo = buf->data();
    const char* const hi = buf->data() + buf->size();
    try {
        at.assign(n, nullptr);
    } catch (...) {
        return false;
    }
    // A short line has no place of its own: next to a neighbour, a line end (one or two bytes) away,
    // where the bytes are already its own or no store reads them.
    auto fits = [&](const Rec& r, const char* p) {
        if (p < lo || p + r.len() > hi) return false;
        const auto [given, all] = givenBackPages(*buf, p, r.len());
        return given == all || (given == 0 && std::memcmp(p, r.inl, r.len()) == 0);
    };
    for (std::size_t k = first; k < n; ++k) {
        const Rec& r = recs[k];
        if (r.kind() == Kind::Shared) {
            const Pin* pin = findPin(r.ptr);
            if (pin->pages == buf) {
                at[k] = r.ptr;
            } else if (pin->movedFrom == buf) {
                std::uint64_t off = 0;
                std::memcpy(&off, r.ptr - sizeof off, sizeof off);
                at[k] = lo + off;
            } else {
                return false;
            }
        } else if (r.kind() == Kind::Inline) {
            const char* end = at[k - 1] + recs[k - 1].len();
            for (std::size_t gap = 1; gap <= 2 && at[k] == nullptr; ++gap)
                if (fits(r, end + gap)) at[k] = end + gap;
            if (at[k] == nullptr) return false;
        } else {
            return false;
        }
    }
    for (std::size_t k = first; k-- > 0;) {
        const Rec& r = recs[k];
        for (std::size_t gap = 1; gap <= 2 && at[k] == nullptr; ++gap)
            if (at[k + 1] - lo >= static_cast<std::ptrdiff_t>(gap + r.len()) &&
                fits(r, at[k + 1] - gap - r.len()))
                at[k] = at[k + 1] - gap - r.len();
        if (at[k] == nullptr) return false;
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (at[k] < lo || at[k] + recs[k].len() > hi) return false;
        if (static_cast<std::size_t>(at[k] + recs[k].len() - at[0]) > span) return false;
        if (k > 0) {
            const char* end = at[k - 1] + recs[k - 1].len();
            if (at[k] < end || static_cast<std::size_t>(at[k] - end) > kMaxGap) return false;
        }
    }
    return true;
}

void LineStore::compactViews() noexcept {
    if (impl_ == movedFrom()) return;
    Impl& d = *impl_;
    std::vector<const char*> at;
    for (auto& g : d.groups)
        for (auto& blk : g.blocks) {
            if (blk.compact() || !d.placeViews(blk, at)) continue;
            const Rec* recs = blk.recs;
            std::size_t j = 0;
            while (recs[j].kind() != Kind::Shared) ++j;
            const Pin* first = d.findPin(recs[j].ptr);
            sys::PageBuffer* buf = first->pages != nullptr ? first->pages : first->movedFrom;
            Pin* pin = nullptr;
            for (const auto& p : d.pins)
                if (p->pages == buf) pin = p.get();
            if (pin == nullptr) continue;
            // Cutting a compact line short may need a records array: one is kept while compact blocks exist.
            if (!d.spare) d.spare.reset(std::malloc(d.maxRecs * sizeof(Rec)));
            void* mem = d.spare ? std::malloc(compactBytes(blk.size)) : nullptr;
            if (mem == nullptr) return;
            // Lines moved off the buffer or kept in their records go back to their place.
            bool placed = true;
            for (std::size_t k = 0; k < blk.size && placed; ++k)
                if (recs[k].kind() != Kind::Shared || recs[k].ptr != at[k])
                    placed = buf->rewrite(at[k], recs[k].view());
            if (!placed) {
                std::free(mem);
                continue;
            }
            auto* off = static_cast<std::uint32_t*>(mem);
            auto* meta = reinterpret_cast<std::uint8_t*>(off + blk.size + 1);
            const char* base = at[0];
            for (std::size_t k = 0; k < blk.size; ++k) {
                const Rec& r = recs[k];
                off[k] = static_cast<std::uint32_t>(at[k] - base);
                const std::size_t gap =
                    k + 1 < blk.size ? static_cast<std::size_t>(at[k + 1] - (at[k] + r.len())) : 0;
                meta[k] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(r.state()) | gap << kGapShift);
                // Each line now counts on the buffer's pin, as views do.
                if (r.kind() == Kind::Shared) {
                    Pin* was = d.findPin(r.ptr);
                    if (was != pin) {
                        ++pin->lines;
                        d.unref(was, 1);
                    }
                } else {
                    ++pin->lines;
                }
            }
            off[blk.size] = static_cast<std::uint32_t>(at[blk.size - 1] + recs[blk.size - 1].len() - base);
            blk.own.reset(mem);  // the records array goes
            blk.recs = nullptr;
            blk.off = off;
            blk.meta = meta;
            blk.base = base;
            blk.pin = pin;
            blk.phys = blk.size;
            blk.cap = blk.size;
            ++d.compactBlocks;
        }
}

void LineStore::notePageUse(PageUse& use, bool document) const {
    const Impl& d = *impl_;
    if (document)
        for (const auto& pin : d.pins) entryOf(use, pin.get(), true);
    if (use.buffers.empty()) return;
    for (const auto& g : d.groups)
        for (const auto& blk : g.blocks) {
            if (blk.compact()) {
                // Lines never changed, dense in their bytes: the block reads its whole range.
                PageUse::Buffer* b = entryOf(use, blk.pin, document);
                if (b != nullptr) note(*b, {blk.base + blk.off[0], blk.off[blk.phys] - blk.off[0]}, document);
                continue;
            }
            for (std::size_t k = 0; k < blk.size; ++k) {
                const Rec& r = blk.recs[k];
                if (r.kind() != Kind::Shared) continue;
                if (PageUse::Buffer* b = useOf(use, r.ptr)) note(*b, r.view(), document);
            }
        }
}

void LineStore::giveBackPages(PageUse& use) noexcept {
    if (use.buffers.empty() || impl_ == movedFrom()) return;
    Impl& d = *impl_;
    // Moving lines costs a copy each: only off pages they use very little (an eighth or less), which
    // whole-document commands leave by the thousand.
    const std::uint32_t little = static_cast<std::uint32_t>(sys::PageBuffer::pageBytes() / 8);
    // Whether a line on b reads a page that it would leave unread if it moved.
    auto strays = [little](const PageUse::Buffer& b, std::string_view t) {
        bool any = false;
        eachPage(b, t.data(), t.size(),
                 [&](std::size_t k, std::size_t) { any = any || (b.used[k] <= little && !b.kept[k]); });
        return any;
    };
    bool room = true;
    for (auto& g : d.groups) {
        for (auto& blk : g.blocks) {
            if (!room) break;
            if (blk.compact()) continue;  // dense: nothing worth moving
            for (std::size_t k = 0; k < blk.size; ++k) {
                Rec& r = blk.recs[k];
                if (r.kind() != Kind::Shared) continue;
                PageUse::Buffer* b = useOf(use, r.ptr);
                if (b == nullptr || !strays(*b, r.view())) continue;
                Pin* pin = d.findPin(r.ptr);
                try {
                    const char* moved = d.pack(r.view(), d.moved, b->pages,
                                               static_cast<std::uint64_t>(r.ptr - b->pages->data()));
                    eachPage(*b, r.ptr, r.len(), [&](std::size_t page, std::size_t n) {
                        b->used[page] -= static_cast<std::uint32_t>(n);
                    });
                    r.ptr = moved;
                    d.unref(pin, 1);
                } catch (const std::bad_alloc&) {
                    room = false;
                    break;
                }
            }
        }
    }
    d.endPacking(d.moved);
    // Every page no line reads goes, in runs.
    const std::size_t page = sys::PageBuffer::pageBytes();
    for (auto& b : use.buffers) {
        const std::size_t n = b.used.size();
        for (std::size_t k = 0; k < n;) {
            if (b.used[k] != 0 || b.kept[k]) {
                ++k;
                continue;
            }
            std::size_t end = k;
            while (end < n && b.used[end] == 0 && !b.kept[end]) ++end;
            b.pages->giveBack(b.pages->data() + k * page, (end - k) * page);
            k = end;
        }
    }
}

}  // namespace zelkon::editor
