// Block storage of the document's lines.
//
// Lines sit in blocks of at most `maxRecs` (line_store_records.h): as 16-byte records, or, while never
// edited, compact (a 32-bit offset into a shared buffer and one byte each). Blocks sit in groups of at
// most `maxBlocks`. A Fenwick tree over the group sizes finds the group of a line in O(log groups), a
// short scan of the group's block sizes finds the block, and a cursor remembers the last block found so
// that sequential reads cost O(1). Inserting or erasing a line moves lines of one block only; splitting
// or joining blocks shifts blocks of one group only, so no edit walks the whole document. Erasing a range
// drops the blocks inside it whole and inserting many lines builds whole blocks, each rebuilding the
// index at most once.
#include "editor/core/line_store.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "editor/core/line_break_scanner.h"
#include "editor/core/line_store_impl.h"
#include "editor/core/progress.h"
#include "system/memory.h"

namespace zelkon::editor {

void LineStore::Impl::releaseAll() noexcept {
    for (auto& g : groups)
        for (auto& b : g.blocks)
            if (!b.compact())
                for (std::size_t k = 0; k < b.size; ++k) {
                    if (b.recs[k].kind() == Kind::Heap)
                        std::free(const_cast<char*>(b.recs[k].ptr));
                    else if (b.recs[k].kind() == Kind::Grown)
                        std::free(b.recs[k].head());
                }
    std::vector<Group>().swap(groups);
    std::vector<std::int64_t>().swap(fen);
    freeArena();
    arenaBlocks = 0;
    compactBlocks = 0;
    spare.reset();
    std::vector<std::unique_ptr<Pin>>().swap(pins);
    lastPin = 0;
    otherPin = 0;
    written = {};
    moved = {};
    total = 0;
    bytes = 0;
    ownedHeap = 0;
    curValid = false;
}

LineStore::LineStore() : LineStore(kDefaultBlockRecords) {}
LineStore::LineStore(std::size_t blockRecords) : LineStore(blockRecords, detail::kCompactSpan) {}
LineStore::LineStore(std::size_t blockRecords, std::size_t compactSpan)
    : impl_(new Impl(blockRecords, compactSpan)) {}
LineStore::~LineStore() {
    if (impl_ != movedFrom()) delete impl_;
}
// The store moved from takes the shared empty Impl, so that moving allocates nothing.
LineStore::LineStore(LineStore&& o) noexcept : impl_(std::exchange(o.impl_, movedFrom())) {}
LineStore& LineStore::operator=(LineStore&& o) noexcept {
    std::swap(impl_, o.impl_);
    return *this;
}

LineStore::Impl* LineStore::movedFrom() noexcept {
    // Never written to: every change that could write to an empty store goes through own() first.
    static Impl empty(kDefaultBlockRecords, detail::kCompactSpan);
    return &empty;
}

LineStore::Impl& LineStore::own() {
    if (impl_ == movedFrom()) impl_ = new Impl(kDefaultBlockRecords, detail::kCompactSpan);
    return *impl_;
}

std::int64_t LineStore::count() const {
    return impl_->total;
}
std::int64_t LineStore::byteCount() const {
    return impl_->bytes;
}

std::string_view LineStore::line(std::int64_t i) const {
    if (i < 0 || i >= impl_->total) return {};
    const Loc l = impl_->locate(i);
    return impl_->blockAt(l).text(static_cast<std::size_t>(i - l.start));
}

ChangeState LineStore::state(std::int64_t i) const {
    if (i < 0 || i >= impl_->total) return ChangeState::None;
    const Loc l = impl_->locate(i);
    return impl_->blockAt(l).state(static_cast<std::size_t>(i - l.start));
}

void LineStore::setState(std::int64_t i, ChangeState s) {
    if (i < 0 || i >= impl_->total) return;
    const Loc l = impl_->locate(i);
    Block& blk = impl_->blockAt(l);
    const auto k = static_cast<std::size_t>(i - l.start);
    if (blk.compact()) {
        std::uint8_t& m = blk.meta[blk.slotOf(k)];
        m = static_cast<std::uint8_t>((m & ~kStateBits) | static_cast<std::uint8_t>(s));
    } else {
        blk.recs[k].setState(s);
    }
}

void LineStore::setLine(std::int64_t i, std::string_view text) {
    if (i < 0 || i >= impl_->total) return;
    Impl& d = *impl_;
    try {
        d.ensureSpare();
        const Loc l = d.locate(i);
        Block& blk = d.blockAt(l);
        const auto k = static_cast<std::size_t>(i - l.start);
        const Rec fresh = d.makeRec(text, blk.state(k));
        try {
            d.makeRecords(blk);
        } catch (...) {
            d.bytes += static_cast<std::int64_t>(text.size());  // dropRec takes it off again
            d.dropRec(fresh);
            throw;
        }
        Rec& old = blk.recs[k];
        blk.bytes += static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(old.len());
        d.dropRec(old);
        old = fresh;
        d.bytes += static_cast<std::int64_t>(text.size());
    } catch (const std::bad_alloc&) {
        // Short of memory, a text that fits where the line's bytes are goes there: taking back a failed
        // command, whose lines got longer, then needs no memory.
        if (!d.rewriteInPlace(i, text)) throw;
    }
}

void LineStore::replaceBytes(std::int64_t i, std::size_t offset, std::size_t len, std::string_view text) {
    Impl& d = *impl_;
    if (i < 0 || i >= d.total) return;
    const Loc l = d.locate(i);
    Block& blk = d.blockAt(l);
    const auto k = static_cast<std::size_t>(i - l.start);
    std::string_view cur = blk.text(k);
    offset = std::min(offset, cur.size());
    len = std::min(len, cur.size() - offset);
    if (text.size() > kLenMask - (cur.size() - len)) throw std::length_error("line too long");
    const std::size_t n = cur.size() - len + text.size();
    const auto grow = static_cast<std::int64_t>(n) - static_cast<std::int64_t>(cur.size());

    if (!blk.compact() && blk.recs[k].kind() == Kind::Grown) {
        d.editGrown(blk.recs[k], offset, len, text, n);
    } else if (n <= kInlineMax) {
        char small[kInlineMax];
        detail::writeReplaced(small, cur, offset, len, text);
        setLine(i, std::string_view(small, n));
        return;
    } else {
        // The first edit of this line: a copy of its own with room, then the block in the records form.
        d.growFirst(blk, k, offset, len, text, n);
    }
    blk.bytes += grow;
    d.bytes += grow;
}

void LineStore::insert(std::int64_t at, std::string_view text, ChangeState s) {
    if (at < 0 || at > impl_->total) return;
    Impl& d = own();
    d.ensureSpare();
    const Rec r = d.makeRec(text, s);
    Loc l;
    std::size_t off;
    try {
        std::tie(l, off) = d.slotForInsert(at);
    } catch (...) {
        d.bytes += static_cast<std::int64_t>(text.size());  // dropRec takes it off again
        d.dropRec(r);
        throw;
    }
    Block& blk = d.blockAt(l);
    std::copy_backward(blk.recs + off, blk.recs + blk.size, blk.recs + blk.size + 1);
    blk.recs[off] = r;
    blk.size += 1;
    blk.bytes += static_cast<std::int64_t>(text.size());
    d.addLines(l.g, l.b, 1);
    d.bytes += static_cast<std::int64_t>(text.size());
}

void LineStore::truncate(std::int64_t i, std::size_t n) noexcept {
    Impl& d = *impl_;
    if (i < 0 || i >= d.total) return;
    const Loc l = d.locate(i);
    Block& blk = d.blockAt(l);
    const auto k = static_cast<std::size_t>(i - l.start);
    if (blk.compact()) {
        const std::size_t p = blk.slotOf(k);
        const std::size_t len = blk.slotText(p).size();
        if (n >= len) return;
        const std::size_t cut = len - n;
        const std::size_t gap = blk.meta[p] >> kGapShift;
        if (gap + cut <= kMaxGap) {
            blk.meta[p] = static_cast<std::uint8_t>((gap + cut) << kGapShift | (blk.meta[p] & kStateBits));
        } else if (p + 1 == blk.phys || blk.dead(p + 1)) {
            blk.off[p + 1] -= static_cast<std::uint32_t>(cut);  // nothing else starts there
        } else if (!d.tryRecords(blk)) {
            // Every change that can fail leaves a spare records array for this; it is gone only after
            // cuts in a row with memory exhausted all along.
            std::terminate();
        }
        if (blk.compact()) {
            blk.bytes -= static_cast<std::int64_t>(cut);
            d.bytes -= static_cast<std::int64_t>(cut);
            return;
        }
    }
    Rec& r = blk.recs[k];
    const std::size_t len = r.len();
    if (n >= len) return;
    d.cutRec(r, n);
    blk.bytes -= static_cast<std::int64_t>(len - n);
    d.bytes -= static_cast<std::int64_t>(len - n);
}

namespace {

// The lines of a vector, all in one state.
class VectorSource final : public LineSource {
  public:
    VectorSource(const std::vector<std::string>& texts, ChangeState s) : texts_(texts), state_(s) {}
    std::size_t size() const override { return texts_.size(); }
    std::string_view next(ChangeState& state) override {
        state = state_;
        return texts_[next_++];
    }

  private:
    const std::vector<std::string>& texts_;
    ChangeState state_;
    std::size_t next_ = 0;
};

// Few lines without a buffer to keep: inserted one by one, all or none.
void insertEach(LineStore& store, std::int64_t at, LineSource& source) {
    std::size_t k = 0;
    try {
        for (; k < source.size(); ++k) {
            ChangeState st = ChangeState::None;
            const std::string_view t = source.next(st);
            store.insert(at + static_cast<std::int64_t>(k), t, st);
        }
    } catch (...) {
        store.erase(at, static_cast<std::int64_t>(k));
        throw;
    }
}

}  // namespace

void LineStore::insertMany(std::int64_t at, const std::vector<std::string>& texts, ChangeState s) {
    VectorSource source(texts, s);
    insertMany(at, source);
}

void LineStore::insertMany(std::int64_t at, LineSource& source,
                           const std::shared_ptr<const std::string>& pin) {
    if (!pin) {
        insertPinned(at, source, nullptr);
        return;
    }
    // A string in its own object holds no heap bytes.
    const std::size_t held = pin->capacity() > std::string().capacity() ? pin->capacity() + 1 : 0;
    const SharedBytes bytes{pin, const_cast<char*>(pin->data()), pin->size(), held, nullptr};
    insertPinned(at, source, &bytes);
}

void LineStore::insertMany(std::int64_t at, LineSource& source, const SharedBytes& pin) {
    insertPinned(at, source, &pin);
}

void LineStore::insertPinned(std::int64_t at, LineSource& source, const SharedBytes* pin) {
    const std::size_t count = source.size();
    if (at < 0 || at > impl_->total || count == 0) return;
    Impl& d = own();
    if (count < d.maxRecs && pin == nullptr) {
        insertEach(*this, at, source);
        return;
    }
    // Many lines: build whole blocks apart, then splice them in at once. Everything that allocates comes
    // before the splice; from the splice on nothing fails.
    std::vector<Block> fresh;
    std::int64_t added = 0;
    std::size_t g = 0;
    std::size_t where = 0;
    const bool wasEmpty = d.groups.empty();
    Pin* p = nullptr;
    try {
        d.ensureSpare();
        if (pin != nullptr) {
            p = d.pinFor(pin->owner, pin->data, pin->size, pin->held, pin->pages);
            ++p->lines;  // held while building: lines moved into records must not drop it
        }
        fresh.reserve((count + d.maxRecs - 1) / d.maxRecs);
        ProgressMeter progress(static_cast<std::int64_t>(count), kProgressBlock / 64);
        for (std::size_t k = 0; k < count; ++k) {
            ChangeState st = ChangeState::None;
            const std::string_view t = source.next(st);
            d.build(fresh, p, t, st);
            progress.at(static_cast<std::int64_t>(k));
        }
        for (const Block& b : fresh) added += b.bytes;
        if (wasEmpty) {
            growFor(d.fen, 2);
            d.groups.emplace_back();
        } else if (at == d.total) {
            g = d.groups.size() - 1;
            where = d.groups[g].blocks.size();
        } else {
            const Loc l = d.locate(at);
            g = l.g;
            where = l.b;
            const auto off = static_cast<std::size_t>(at - l.start);
            if (off > 0) {
                // The same lines in other forms or in two blocks: nothing to take back.
                d.makeRecords(d.blockAt(l));
                d.splitBlock(l.g, l.b, off);
                where = l.b + 1;
            }
        }
        growFor(d.groups[g].blocks, fresh.size());
        d.ensureSpare();  // compact blocks may be among the new ones
    } catch (...) {
        d.dropBuilt(fresh, wasEmpty, p);
        throw;
    }
    if (p != nullptr) d.unref(p, 1);
    const auto n = static_cast<std::int64_t>(count);
    auto& blocks = d.groups[g].blocks;
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(where), std::make_move_iterator(fresh.begin()),
                  std::make_move_iterator(fresh.end()));
    d.groups[g].lines += n;
    d.total += n;
    d.bytes += added;
    d.rebuildIndex();
    d.splitGroupIfFull(g);
    // Small blocks may now sit at either seam.
    if (at + n < d.total) {
        const Loc l = d.locate(at + n);
        d.mergeAround(l.g, l.b);
    }
    if (at > 0) {
        const Loc l = d.locate(at - 1);
        d.mergeAround(l.g, l.b);
    }
}

void LineStore::erase(std::int64_t at, std::int64_t n) noexcept {
    Impl& d = *impl_;
    if (at < 0 || at >= d.total || n <= 0) return;
    n = std::min(n, d.total - at);
    if (n == d.total) {
        d.releaseAll();  // also the index and the group array
        return;
    }
    // Group by group: the tail of the first block, whole blocks dropped without a look at their lines,
    // the head of the last block.
    const Loc first = d.locate(at);
    auto k = static_cast<std::size_t>(at - first.start);
    if (k + static_cast<std::size_t>(n) < d.blockAt(first).size) {
        // Inside one block, which keeps lines on both sides.
        d.eraseIn(d.blockAt(first), k, static_cast<std::size_t>(n));
        d.addLines(first.g, first.b, -n);
        d.mergeAround(first.g, first.b);
        return;
    }
    const std::size_t g0 = first.g;
    std::size_t g = first.g;
    std::size_t b = first.b;
    std::int64_t left = n;
    bool emptied = false;
    while (true) {
        auto& blocks = d.groups[g].blocks;
        std::int64_t taken = 0;
        if (k > 0) {
            const auto cnt = std::min<std::int64_t>(blocks[b].size - k, left);
            d.eraseIn(blocks[b], k, static_cast<std::size_t>(cnt));
            taken += cnt;
            ++b;
            k = 0;
        }
        const std::size_t from = b;
        while (b < blocks.size() && left - taken >= static_cast<std::int64_t>(blocks[b].size)) {
            taken += blocks[b].size;
            d.dropBlock(blocks[b]);
            ++b;
        }
        if (b < blocks.size() && left - taken > 0) {
            d.eraseIn(blocks[b], 0, static_cast<std::size_t>(left - taken));
            taken = left;
        }
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(from),
                     blocks.begin() + static_cast<std::ptrdiff_t>(b));
        d.groups[g].lines -= taken;
        d.total -= taken;
        left -= taken;
        emptied = emptied || blocks.empty();
        if (left == 0) break;
        ++g;
        b = 0;
    }
    if (emptied) {
        d.groups.erase(std::remove_if(d.groups.begin() + static_cast<std::ptrdiff_t>(g0),
                                      d.groups.begin() + static_cast<std::ptrdiff_t>(g) + 1,
                                      [](const Group& grp) { return grp.blocks.empty(); }),
                       d.groups.begin() + static_cast<std::ptrdiff_t>(g) + 1);
        d.rebuildIndex();
    } else if (g == g0) {
        d.fenAdd(g0, -n);
    } else {
        d.rebuildIndex();
    }
    d.curValid = false;
    // Both sides of the seam may have become small; they may also lie in different groups.
    Loc l = d.locate(std::min(at, d.total - 1));
    d.mergeAround(l.g, l.b);
    if (at > 0 && at < d.total) {
        l = d.locate(at - 1);
        d.mergeAround(l.g, l.b);
    }
    d.releaseArenaIfMostlyUnused();
}

void LineStore::clear() {
    if (impl_ != movedFrom()) impl_->releaseAll();
}

void LineStore::assign(std::string&& bytes, SplitRule rule) {
    Impl& d = own();
    d.releaseAll();
    try {
        // Not a const string: a whole-document rewrite writes the new text over the old (RewrittenLines).
        d.assignPinned(d.pinFor(std::make_shared<std::string>(std::move(bytes))), rule);
    } catch (...) {
        d.releaseAll();
        throw;
    }
}

void LineStore::assign(sys::PageBuffer&& bytes, SplitRule rule) {
    Impl& d = own();
    d.releaseAll();
    try {
        d.assignPinned(d.pinFor(std::make_shared<sys::PageBuffer>(std::move(bytes))), rule);
    } catch (...) {
        d.releaseAll();
        throw;
    }
}

void LineStore::Impl::assignPinned(Pin* pin, SplitRule rule) {
    Impl& d = *this;
    const char* base = pin->base;
    const std::size_t size = pin->size;
    if (size == 0) {  // no bytes, no lines
        d.dropPin(pin);
        return;
    }
    {
        // A line too long for the record's length field is refused rather than truncated; only a
        // buffer that long can hold one.
        if (size > kLenMask) {
            detail::splitLines(base, size, rule, [](std::size_t, std::size_t len) {
                if (len > kLenMask) throw std::length_error("line too long");
            });
        }
        if (size <= d.span) {
            d.assignCompact(pin, rule);
        } else {
            // Beyond the reach of 32-bit offsets from one arena: blocks built one by one, each compact
            // where its own lines allow it.
            std::vector<Block> fresh;
            ++pin->lines;  // held while building, as in insertMany
            ProgressMeter progress(static_cast<std::int64_t>(size));
            detail::splitLines(base, size, rule, [&](std::size_t off, std::size_t len) {
                d.build(fresh, pin, {base + off, len}, ChangeState::None);
                progress.at(static_cast<std::int64_t>(off + len));
            });
            for (const Block& blk : fresh) {
                d.total += static_cast<std::int64_t>(blk.size);
                d.bytes += blk.bytes;
            }
            d.adopt(fresh);
            d.unref(pin, 1);
        }
        d.ensureSpare();
        d.rebuildIndex();
    }
}

const void* LineStore::bufferOf(std::string_view line) const {
    const Pin* pin = impl_->findPin(line.data());
    // A chunk of moved lines holds where each came from before it: writing over it would lose that.
    return pin != nullptr && pin->movedFrom == nullptr ? pin : nullptr;
}

LineStore::SharedBytes LineStore::sharedBytes(const void* buffer) const {
    const auto* pin = static_cast<const Pin*>(buffer);
    return SharedBytes{pin->owner, const_cast<char*>(pin->base), pin->size, pin->held, pin->pages};
}

LineStore::Loader::Loader() = default;
LineStore::Loader::~Loader() = default;

void LineStore::Loader::feed(const char* data, std::size_t size, std::uint64_t expected) {
    if (whole_) return;
    Impl& d = store_.own();
    if (size > d.span) {
        // Beyond the reach of one arena's offsets: assign() cuts these bytes whole at the end.
        whole_ = true;
        cut_.reset();
        d.releaseAll();
        return;
    }
    if (!cut_) cut_ = std::make_unique<detail::CompactCut>();
    detail::CompactCut& c = *cut_;
    const auto hint = static_cast<std::size_t>(std::min<std::uint64_t>(expected, d.span));
    auto emit = [&](std::size_t start, std::size_t len) { d.cutLine(c, data, 0, hint, start, start + len); };
    try {
        c.split.feed(data, size, emit);
    } catch (...) {
        cut_.reset();
        d.releaseAll();
        throw;
    }
    fed_ = size;
}

LineStore LineStore::Loader::finish(std::string&& bytes) {
    return finishWith(std::move(bytes));
}

LineStore LineStore::Loader::finish(sys::PageBuffer&& bytes) {
    return finishWith(std::move(bytes));
}

template <class Bytes>
LineStore LineStore::Loader::finishWith(Bytes&& bytes) {
    std::unique_ptr<detail::CompactCut> cut = std::move(cut_);
    LineStore out = std::move(store_);
    const bool whole = !cut || whole_ || bytes.size() < fed_ || bytes.size() > out.impl_->span;
    fed_ = 0;
    whole_ = false;
    if (whole) {
        out.assign(std::move(bytes), SplitRule::File);
        return out;
    }
    Impl& d = out.own();
    try {
        // Not const: a whole-document rewrite writes the new text over the old (RewrittenLines).
        const auto owner = std::make_shared<Bytes>(std::move(bytes));
        const char* data = owner->data();
        const std::size_t size = owner->size();
        auto emit = [&](std::size_t start, std::size_t len) {
            d.cutLine(*cut, data, size, size, start, start + len);
        };
        cut->split.finish(data, size, emit);
        if (cut->lines == 0 && cut->blk == nullptr) return out;  // no bytes, no lines
        d.finishCut(*cut, d.pinFor(owner));
        d.ensureSpare();
        d.rebuildIndex();
    } catch (...) {
        d.releaseAll();
        throw;
    }
    return out;
}

void LineStore::forEach(std::int64_t first, std::int64_t last,
                        const std::function<void(std::int64_t, std::string_view, ChangeState)>& fn) const {
    const Impl& d = *impl_;
    first = std::max<std::int64_t>(first, 0);
    last = std::min(last, d.total);
    if (first >= last) return;
    Loc l = d.locate(first);
    std::int64_t i = first;
    auto off = static_cast<std::size_t>(first - l.start);
    while (true) {
        const Block& blk = d.blockAt(l);
        const std::size_t stop = std::min<std::size_t>(blk.size, off + static_cast<std::size_t>(last - i));
        if (!blk.compact()) {
            for (std::size_t k = off; k < stop; ++k, ++i) fn(i, blk.recs[k].view(), blk.recs[k].state());
        } else if (blk.phys == blk.size) {
            // In locals: the call may change anything as far as the compiler knows.
            const std::uint32_t* o = blk.off;
            const std::uint8_t* m = blk.meta;
            const char* base = blk.base;
            for (std::size_t k = off; k < stop; ++k, ++i) {
                const std::uint32_t a = o[k];
                const std::uint8_t meta = m[k];
                fn(i,
                   std::string_view(base + a, o[k + 1] - a - static_cast<std::uint32_t>(meta >> kGapShift)),
                   static_cast<ChangeState>(meta & kStateBits));
            }
        } else {
            for (std::size_t k = off, p = blk.slotOf(off); k < stop; ++p) {
                if (blk.dead(p)) continue;
                fn(i, blk.slotText(p), blk.slotState(p));
                ++k;
                ++i;
            }
        }
        if (i >= last || !d.next(l)) break;
        off = 0;
    }
}

std::int64_t LineStore::lastNonEmptyAtOrBefore(std::int64_t i) const {
    const Impl& d = *impl_;
    i = std::min(i, d.total - 1);
    if (i < 0) return -1;
    Loc l = d.locate(i);
    auto k = static_cast<std::size_t>(i - l.start) + 1;  // lines of the block still to look at
    while (true) {
        // Blocks without text are passed by their byte count; the others are read backwards.
        const Block& blk = d.blockAt(l);
        if (blk.bytes != 0) {
            if (!blk.compact()) {
                while (k > 0) {
                    --k;
                    if (blk.recs[k].len() != 0) return l.start + static_cast<std::int64_t>(k);
                }
            } else {
                for (std::size_t p = blk.slotOf(k - 1) + 1; k > 0;) {
                    --p;
                    if (blk.dead(p)) continue;
                    --k;
                    if (!blk.slotText(p).empty()) return l.start + static_cast<std::int64_t>(k);
                }
            }
        }
        if (!d.prev(l)) return -1;
        k = d.blockAt(l).size;
    }
}

namespace {

// Calls fn(text, state) for every line of blk in order.
template <class Fn>
void eachLine(const Block& blk, Fn&& fn) {
    if (!blk.compact()) {
        for (std::size_t k = 0; k < blk.size; ++k) fn(blk.recs[k].view(), blk.recs[k].state());
        return;
    }
    for (std::size_t p = 0; p < blk.phys; ++p)
        if (!blk.dead(p)) fn(blk.slotText(p), blk.slotState(p));
}

}  // namespace

void LineStore::survey(std::size_t minLength, std::vector<std::int64_t>& marked,
                       std::vector<std::size_t>& longLengths) const {
    const Impl& d = *impl_;
    std::int64_t i = 0;
    for (const auto& g : d.groups) {
        for (const auto& b : g.blocks) {
            if (b.compact() && b.phys == b.size) {
                // In locals, the common line (state None, shorter than minLength with its gap) passed by
                // one test: the pushes could otherwise make the compiler reload the block every line.
                const std::uint32_t* o = b.off;
                const std::uint8_t* m = b.meta;
                const std::size_t n = b.size;
                for (std::size_t k = 0; k < n; ++k) {
                    const std::size_t span = o[k + 1] - o[k];
                    const std::uint8_t meta = m[k];
                    if ((meta & kStateBits) == 0 && span < minLength) continue;
                    if ((meta & kStateBits) != 0) marked.push_back(i + static_cast<std::int64_t>(k));
                    const std::size_t len = span - static_cast<std::size_t>(meta >> kGapShift);
                    if (len >= minLength) longLengths.push_back(len);
                }
                i += static_cast<std::int64_t>(n);
                continue;
            }
            eachLine(b, [&](std::string_view t, ChangeState st) {
                if (st != ChangeState::None) marked.push_back(i);
                if (t.size() >= minLength) longLengths.push_back(t.size());
                ++i;
            });
        }
    }
}

void LineStore::appendText(std::string& out, std::string_view terminator) const {
    const Impl& d = *impl_;
    sys::reserveHuge(out, out.size() + static_cast<std::size_t>(d.bytes) +
                              static_cast<std::size_t>(d.total) * terminator.size());
    const std::size_t start = out.size();
    ProgressMeter progress(d.bytes + d.total * static_cast<std::int64_t>(terminator.size()));
    for (const auto& g : d.groups) {
        for (const auto& b : g.blocks) {
            eachLine(b, [&](std::string_view t, ChangeState) {
                out.append(t);
                out.append(terminator);
            });
            progress.at(static_cast<std::int64_t>(out.size() - start));
        }
    }
}

}  // namespace zelkon::editor
