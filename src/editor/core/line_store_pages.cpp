// The loaded bytes page by page: packed chunks for the lines whole-document commands write, the pages
// lines still read, and giving back the others.
#include <algorithm>
#include <new>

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
    b.used.assign(pages, 0);
    b.kept.assign(pages, false);
    return &b;
}

// Calls fn(page, bytes) for each page that [p, p + n) of buffer b covers.
template <class Fn>
void eachPage(const PageUse::Buffer& b, const char* p, std::size_t n, Fn&& fn) {
    const std::size_t page = sys::PageBuffer::pageBytes();
    const auto from = static_cast<std::size_t>(p - b.pages->data());
    const std::size_t to = from + n;
    for (std::size_t k = from / page; k * page < to; ++k)
        fn(k, std::min(to, (k + 1) * page) - std::max(from, k * page));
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
    if (!on) impl_->endPacking();
}

void LineStore::notePageUse(PageUse& use, bool document) const {
    const Impl& d = *impl_;
    for (const auto& g : d.groups)
        for (const auto& blk : g.blocks) {
            if (blk.compact()) {
                PageUse::Buffer* b = entryOf(use, blk.pin, document);
                if (b == nullptr) continue;
                for (std::size_t p = 0; p < blk.phys; ++p)
                    if (!blk.dead(p)) note(*b, blk.slotText(p), document);
                continue;
            }
            for (std::size_t k = 0; k < blk.size; ++k) {
                const Rec& r = blk.recs[k];
                if (r.kind() != Kind::Shared) continue;
                if (PageUse::Buffer* b = entryOf(use, d.findPin(r.ptr), document))
                    note(*b, r.view(), document);
            }
        }
}

void LineStore::giveBackPages(PageUse& use) noexcept {
    if (use.buffers.empty() || impl_ == movedFrom()) return;
    Impl& d = *impl_;
    const std::uint32_t little = static_cast<std::uint32_t>(sys::PageBuffer::pageBytes() / 4);
    // Whether a line on b reads a page that it would leave unread if it moved.
    auto strays = [little](const PageUse::Buffer& b, std::string_view t) {
        bool any = false;
        eachPage(b, t.data(), t.size(),
                 [&](std::size_t k, std::size_t) { any = any || (b.used[k] <= little && !b.kept[k]); });
        return any;
    };
    const bool wasPacking = d.packing;
    d.packing = true;
    bool room = true;
    for (auto& g : d.groups) {
        for (auto& blk : g.blocks) {
            if (!room) break;
            if (blk.compact()) {
                PageUse::Buffer* b = entryOf(use, blk.pin, false);
                if (b == nullptr) continue;
                bool any = false;
                for (std::size_t p = 0; p < blk.phys && !any; ++p)
                    any = !blk.dead(p) && !blk.slotText(p).empty() && strays(*b, blk.slotText(p));
                if (!any) continue;
                // Lines of the block move: it becomes records first.
                if (!d.tryRecords(blk)) {
                    room = false;
                    break;
                }
            }
            for (std::size_t k = 0; k < blk.size; ++k) {
                Rec& r = blk.recs[k];
                if (r.kind() != Kind::Shared) continue;
                Pin* pin = d.findPin(r.ptr);
                PageUse::Buffer* b = entryOf(use, pin, false);
                if (b == nullptr || !strays(*b, r.view())) continue;
                try {
                    const char* moved = d.pack(r.view());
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
    d.packing = wasPacking;
    if (!wasPacking) d.endPacking();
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
