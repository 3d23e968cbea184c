// Block storage of the document's lines.
//
// Every line is a 16-byte record (line_store_records.h). Records sit in blocks of at most `maxRecs`, and
// blocks in groups of at most `maxBlocks`. A Fenwick tree over the group sizes finds the group of a line in
// O(log groups), a short scan of the group's block sizes finds the block, and a cursor remembers the last
// block found so that sequential reads cost O(1). Inserting or erasing a line moves records of one block
// only; splitting or joining blocks shifts blocks of one group only, so no edit walks the whole document.
#include "editor/core/line_store.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>

#include "editor/core/line_store_records.h"
#include "editor/core/line_store_split.h"
#include "system/memory.h"

namespace zelkon::editor {

using detail::Block;
using detail::Kind;
using detail::kInlineMax;
using detail::kLenMask;
using detail::makeMeta;
using detail::Rec;

namespace {

struct Group {
    std::vector<Block> blocks;
    std::int64_t lines = 0;
};

// A block's place: its group, its index in the group, and the index of its first line.
struct Loc {
    std::size_t g = 0;
    std::size_t b = 0;
    std::int64_t start = 0;
};

}  // namespace

struct LineStore::Impl {
    std::size_t maxRecs;    // records per block at most
    std::size_t minRecs;    // a block below this joins a neighbour that has room
    std::size_t maxBlocks;  // blocks per group at most; a fuller group is split in halves
    std::size_t minBlocks;  // a group below this joins a neighbour that has room

    std::string buf;             // adopted bytes that Span records point into
    std::int64_t spanLines = 0;  // records still pointing into buf; at 0 buf is released

    // Buffers shared with another owner that Pinned records point into, with how many records do; a pin
    // goes when its last record does.
    struct Pin {
        std::shared_ptr<const std::string> owner;
        std::int64_t lines = 0;
    };
    std::vector<Pin> pins;

    // The records of the last assign() in one allocation; blocks made later own their records.
    std::unique_ptr<Rec, detail::FreeDeleter> arena;
    std::size_t arenaBytes = 0;
    std::size_t arenaBlocks = 0;  // blocks still on a slice of the arena; at 0 the arena is freed

    std::vector<Group> groups;      // no empty group, no empty block (outside an operation)
    std::vector<std::int64_t> fen;  // Fenwick tree of group sizes, 1-based

    std::int64_t total = 0;     // lines
    std::int64_t bytes = 0;     // sum of line lengths
    std::size_t ownedHeap = 0;  // heap bytes of Heap records

    mutable Loc cur;
    mutable bool curValid = false;

    explicit Impl(std::size_t blockRecords)
        : maxRecs(std::max<std::size_t>(blockRecords, 4)),
          minRecs(maxRecs / 4),
          maxBlocks(2 * std::clamp<std::size_t>(maxRecs / 8, 4, 64)),
          minBlocks(maxBlocks / 4) {}
    ~Impl() { releaseAll(); }

    Block& blockAt(const Loc& l) { return groups[l.g].blocks[l.b]; }
    const Block& blockAt(const Loc& l) const { return groups[l.g].blocks[l.b]; }

    // --- records -------------------------------------------------------------------------------

    Rec makeRec(std::string_view text, ChangeState s) {
        Rec r;
        if (text.size() > kLenMask) throw std::length_error("line too long");
        if (text.size() <= kInlineMax) {
            std::memset(r.inl, 0, kInlineMax);
            if (!text.empty()) std::memcpy(r.inl, text.data(), text.size());
            r.meta = makeMeta(text.size(), s, Kind::Inline);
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

    // Gives back what a record holds; the record itself is left to the caller.
    void dropRec(const Rec& r) {
        if (r.kind() == Kind::Heap) {
            ownedHeap -= sys::allocationSize(r.ptr, r.len());
            std::free(const_cast<char*>(r.ptr));
        } else if (r.kind() == Kind::Span) {
            --spanLines;
        } else if (r.kind() == Kind::Pinned) {
            unpin(r.ptr);
        }
        bytes -= static_cast<std::int64_t>(r.len());
    }

    // The pin whose buffer holds p (a record's bytes lie inside one buffer; few pins exist at a time).
    std::size_t pinOf(const char* p) const {
        for (std::size_t k = 0; k < pins.size(); ++k) {
            const std::string& b = *pins[k].owner;
            if (p >= b.data() && p <= b.data() + b.size()) return k;
        }
        assert(false && "pinned record outside every pin");
        return 0;
    }

    void unpin(const char* p) noexcept {
        const std::size_t k = pinOf(p);
        if (--pins[k].lines == 0) pins.erase(pins.begin() + static_cast<std::ptrdiff_t>(k));
    }

    void releaseBufferIfUnused() {
        if (spanLines == 0 && buf.capacity() > 0) std::string().swap(buf);
    }

    void releaseAll() {
        for (auto& g : groups)
            for (auto& b : g.blocks)
                for (const Rec& r : b)
                    if (r.kind() == Kind::Heap) std::free(const_cast<char*>(r.ptr));
        std::vector<Group>().swap(groups);
        std::vector<std::int64_t>().swap(fen);
        arena.reset();
        arenaBytes = 0;
        arenaBlocks = 0;
        std::string().swap(buf);
        spanLines = 0;
        std::vector<Pin>().swap(pins);
        total = 0;
        bytes = 0;
        ownedHeap = 0;
        curValid = false;
    }

    // Room for n records in one go. Large arenas are aligned and advised to use huge pages, which saves
    // most of the page faults of filling them.
    Rec* allocArena(std::size_t n) {
        std::size_t size = n * sizeof(Rec);
        void* p = nullptr;
        if (size >= 2 * sys::kHugePageBytes) {
            size = (size + sys::kHugePageBytes - 1) & ~(sys::kHugePageBytes - 1);
            p = sys::allocateHugePages(size);
        } else {
            p = std::malloc(size);
        }
        if (p == nullptr) throw std::bad_alloc();
        arena.reset(static_cast<Rec*>(p));
        arenaBytes = size;
        return static_cast<Rec*>(p);
    }

    // A block is about to stop using its records array (they were copied or are gone).
    void retireStorage(const Block& blk) {
        if (blk.own || arenaBlocks == 0) return;
        if (--arenaBlocks == 0) {
            arena.reset();
            arenaBytes = 0;
        }
    }

    // After a large erase: a few blocks left on the arena would keep all of it. When they use under a
    // quarter of it they move to arrays of their own and the arena goes; without memory for that they stay.
    void releaseArenaIfMostlyUnused() noexcept {
        if (arenaBlocks == 0 || arenaBlocks * maxRecs * sizeof(Rec) * 4 > arenaBytes) return;
        for (auto& g : groups)
            for (auto& b : g.blocks)
                if (!b.own) {
                    try {
                        growBlock(b);
                    } catch (...) {
                        return;
                    }
                }
    }

    // --- finding lines -------------------------------------------------------------------------

    void rebuildIndex() {
        const std::size_t n = groups.size();
        fen.assign(n + 1, 0);
        for (std::size_t i = 1; i <= n; ++i) {
            fen[i] += groups[i - 1].lines;
            const std::size_t parent = i + (i & (~i + 1));
            if (parent <= n) fen[parent] += fen[i];
        }
        curValid = false;
    }

    // Line count of block (g, b) changed by delta.
    void addLines(std::size_t g, std::size_t b, std::int64_t delta) {
        groups[g].lines += delta;
        total += delta;
        for (std::size_t i = g + 1; i < fen.size(); i += i & (~i + 1)) fen[i] += delta;
        if (curValid && (cur.g > g || (cur.g == g && cur.b > b))) curValid = false;
    }

    // The block after l, if any.
    bool next(Loc& l) const {
        const std::int64_t after = l.start + static_cast<std::int64_t>(blockAt(l).size);
        if (l.b + 1 < groups[l.g].blocks.size()) {
            l = {l.g, l.b + 1, after};
            return true;
        }
        if (l.g + 1 < groups.size()) {
            l = {l.g + 1, 0, after};
            return true;
        }
        return false;
    }

    // Block holding line i, 0 <= i < total.
    Loc locate(std::int64_t i) const {
        if (curValid) {
            if (i >= cur.start && i < cur.start + static_cast<std::int64_t>(blockAt(cur).size)) return cur;
            Loc l = cur;
            if (i >= cur.start && next(l) && i < l.start + static_cast<std::int64_t>(blockAt(l).size)) {
                cur = l;
                return cur;
            }
        }
        const std::size_t n = groups.size();
        std::size_t pos = 0;
        std::int64_t rem = i;
        std::size_t step = 1;
        while (step * 2 <= n) step *= 2;
        for (; step > 0; step >>= 1) {
            if (pos + step <= n && fen[pos + step] <= rem) {
                pos += step;
                rem -= fen[pos];
            }
        }
        assert(pos < n);
        const std::vector<Block>& blocks = groups[pos].blocks;
        std::size_t b = 0;
        while (rem >= static_cast<std::int64_t>(blocks[b].size)) {
            rem -= static_cast<std::int64_t>(blocks[b].size);
            ++b;
        }
        cur = {pos, b, i - rem};
        curValid = true;
        return cur;
    }

    const Rec& recAt(std::int64_t i) const {
        const Loc l = locate(i);
        return blockAt(l).recs[static_cast<std::size_t>(i - l.start)];
    }
    Rec& recAt(std::int64_t i) {
        const Loc l = locate(i);
        return blockAt(l).recs[static_cast<std::size_t>(i - l.start)];
    }

    // --- reshaping -----------------------------------------------------------------------------

    // Makes room for `extra` more elements without a reallocation later, growing by doubling.
    template <class Vector>
    static void roomFor(Vector& v, std::size_t extra) {
        if (v.size() + extra > v.capacity()) v.reserve(std::max(v.size() + extra, 2 * v.capacity()));
    }

    // Moves records [at, size) of block (g, b) into a new block right after it. What can fail to allocate
    // comes first, so that a failure leaves the block as it was.
    void splitBlock(std::size_t g, std::size_t b, std::size_t at) {
        auto& blocks = groups[g].blocks;
        roomFor(blocks, 1);
        Block fresh(maxRecs);
        Block& old = blocks[b];
        std::copy(old.begin() + at, old.end(), fresh.begin());
        fresh.size = old.size - at;
        old.size = at;
        blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(fresh));
        curValid = false;
    }

    // Gives a full block whose capacity is short of maxRecs (the last slice of the arena) a full array.
    void growBlock(Block& blk) {
        Block grown(maxRecs);
        std::copy(blk.begin(), blk.end(), grown.begin());
        grown.size = blk.size;
        retireStorage(blk);
        blk = std::move(grown);
    }

    // Splits an overfull group into groups of half the maximum. Without the memory for it the group stays
    // overfull, which costs only a longer scan: lines are never lost to a failed reshaping.
    void splitGroupIfFull(std::size_t g) noexcept {
        if (groups[g].blocks.size() <= maxBlocks) return;
        // Even pieces of at most half the maximum, so that none of them starts out small.
        const std::size_t half = maxBlocks / 2;
        const std::size_t count = (groups[g].blocks.size() + half - 1) / half;
        std::vector<Group> pieces;
        try {
            pieces.resize(count);
            for (Group& piece : pieces) piece.blocks.reserve(half);
            roomFor(groups, count - 1);
            roomFor(fen, count - 1);
        } catch (...) {
            return;
        }
        std::vector<Block> all = std::move(groups[g].blocks);
        for (std::size_t j = 0; j < all.size(); ++j) {
            Group& piece = pieces[j * count / all.size()];
            piece.lines += static_cast<std::int64_t>(all[j].size);
            piece.blocks.push_back(std::move(all[j]));
        }
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g));
        groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(g),
                      std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
        rebuildIndex();
    }

    // Appends block b+1 of group g to block b and removes it; false when there was no memory for it.
    bool joinBlocks(std::size_t g, std::size_t b) noexcept {
        auto& blocks = groups[g].blocks;
        if (blocks[b].cap < blocks[b].size + blocks[b + 1].size) {
            try {
                growBlock(blocks[b]);
            } catch (...) {
                return false;
            }
        }
        Block& dst = blocks[b];
        std::copy(blocks[b + 1].begin(), blocks[b + 1].end(), dst.end());
        dst.size += blocks[b + 1].size;
        retireStorage(blocks[b + 1]);
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1);
        curValid = false;
        return true;
    }

    // After lines went out of block (g, b): joins small blocks around it with neighbours that have room,
    // so that no two small blocks stay side by side, then does the same for a small group. Never fails: a
    // join without the memory for it is left undone.
    void mergeAround(std::size_t g, std::size_t b) noexcept {
        auto& blocks = groups[g].blocks;
        std::size_t k = b > 0 ? b - 1 : 0;
        std::size_t hi = b + 1;
        while (k + 1 < blocks.size() && k <= hi) {
            const std::size_t x = blocks[k].size;
            const std::size_t y = blocks[k + 1].size;
            if ((x < minRecs || y < minRecs) && x + y <= maxRecs && joinBlocks(g, k)) {
                if (hi > 0) --hi;
            } else {
                ++k;
            }
        }
        if (blocks.size() >= minBlocks) return;
        std::size_t left = g;
        if (g + 1 < groups.size() && blocks.size() + groups[g + 1].blocks.size() <= maxBlocks) {
            left = g;
        } else if (g > 0 && groups[g - 1].blocks.size() + blocks.size() <= maxBlocks) {
            left = g - 1;
        } else {
            return;
        }
        Group& dst = groups[left];
        Group& src = groups[left + 1];
        try {
            dst.blocks.reserve(dst.blocks.size() + src.blocks.size());
        } catch (...) {
            return;
        }
        const std::size_t seam = dst.blocks.size();
        std::move(src.blocks.begin(), src.blocks.end(), std::back_inserter(dst.blocks));
        dst.lines += src.lines;
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(left) + 1);
        rebuildIndex();
        mergeAround(left, seam);
    }

    // Takes the emptied block (g, b) out, and its group if that empties too.
    void removeEmptyBlock(std::size_t g, std::size_t b) {
        auto& blocks = groups[g].blocks;
        retireStorage(blocks[b]);
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(b));
        curValid = false;
        if (blocks.empty()) {
            groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g));
            rebuildIndex();
        }
    }

    // Where a line inserted before index at (0 <= at <= total) goes: a block with room and the offset in
    // it. Splits a full block.
    std::pair<Loc, std::size_t> slotForInsert(std::int64_t at) {
        if (groups.empty()) {
            groups.emplace_back();
            groups.back().blocks.emplace_back(maxRecs);
            rebuildIndex();
        }
        Loc l;
        std::size_t off;
        if (at == total) {
            l.g = groups.size() - 1;
            l.b = groups[l.g].blocks.size() - 1;
            l.start = total - static_cast<std::int64_t>(groups[l.g].blocks[l.b].size);
            off = groups[l.g].blocks[l.b].size;
        } else {
            l = locate(at);
            off = static_cast<std::size_t>(at - l.start);
        }
        Block& blk = blockAt(l);
        if (blk.size < blk.cap) return {l, off};
        if (blk.cap < maxRecs) {
            growBlock(blk);
            return {l, off};
        }
        if (at == total) {
            // Appending past a full last block: start a new one rather than leave a half-empty block.
            groups[l.g].blocks.emplace_back(maxRecs);
            curValid = false;
            splitGroupIfFull(l.g);
            return slotForInsert(at);
        }
        splitBlock(l.g, l.b, blk.size / 2);
        splitGroupIfFull(l.g);
        return slotForInsert(at);
    }
};

LineStore::LineStore() : LineStore(kDefaultBlockRecords) {}
LineStore::LineStore(std::size_t blockRecords) : impl_(new Impl(blockRecords)) {}
LineStore::~LineStore() {
    delete impl_;
}
LineStore::LineStore(LineStore&& o) noexcept : impl_(o.impl_) {
    o.impl_ = new Impl(impl_->maxRecs);
}
LineStore& LineStore::operator=(LineStore&& o) noexcept {
    std::swap(impl_, o.impl_);
    return *this;
}

std::int64_t LineStore::count() const {
    return impl_->total;
}
std::int64_t LineStore::byteCount() const {
    return impl_->bytes;
}

std::string_view LineStore::line(std::int64_t i) const {
    if (i < 0 || i >= impl_->total) return {};
    return impl_->recAt(i).view();
}

ChangeState LineStore::state(std::int64_t i) const {
    if (i < 0 || i >= impl_->total) return ChangeState::None;
    return impl_->recAt(i).state();
}

void LineStore::setState(std::int64_t i, ChangeState s) {
    if (i < 0 || i >= impl_->total) return;
    impl_->recAt(i).setState(s);
}

void LineStore::setLine(std::int64_t i, std::string_view text) {
    if (i < 0 || i >= impl_->total) return;
    Impl& d = *impl_;
    Rec& old = d.recAt(i);
    const Rec fresh = d.makeRec(text, old.state());
    d.dropRec(old);
    old = fresh;
    d.bytes += static_cast<std::int64_t>(text.size());
    d.releaseBufferIfUnused();
}

void LineStore::insert(std::int64_t at, std::string_view text, ChangeState s) {
    Impl& d = *impl_;
    if (at < 0 || at > d.total) return;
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
    std::copy_backward(blk.begin() + off, blk.end(), blk.end() + 1);
    blk.recs[off] = r;
    blk.size += 1;
    d.addLines(l.g, l.b, 1);
    d.bytes += static_cast<std::int64_t>(text.size());
}

void LineStore::truncate(std::int64_t i, std::size_t n) noexcept {
    Impl& d = *impl_;
    if (i < 0 || i >= d.total) return;
    Rec& r = d.recAt(i);
    const std::size_t len = r.len();
    if (n >= len) return;
    const ChangeState st = r.state();
    Kind kind = r.kind();
    if (kind == Kind::Inline) {
        std::memset(r.inl + n, 0, kInlineMax - n);
    } else if (kind == Kind::Heap) {
        char* p = const_cast<char*>(r.ptr);
        d.ownedHeap -= sys::allocationSize(p, len);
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
            d.ownedHeap += sys::allocationSize(p, n);
        }
    }
    r.meta = makeMeta(n, st, kind);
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

}  // namespace

void LineStore::insertMany(std::int64_t at, const std::vector<std::string>& texts, ChangeState s) {
    VectorSource source(texts, s);
    insertMany(at, source);
}

void LineStore::insertMany(std::int64_t at, LineSource& source,
                           const std::shared_ptr<const std::string>& pin) {
    Impl& d = *impl_;
    const std::size_t count = source.size();
    if (at < 0 || at > d.total || count == 0) return;
    if (count < d.maxRecs && !pin) {
        std::size_t k = 0;
        try {
            for (; k < count; ++k) {
                ChangeState st = ChangeState::None;
                const std::string_view t = source.next(st);
                insert(at + static_cast<std::int64_t>(k), t, st);
            }
        } catch (...) {
            erase(at, static_cast<std::int64_t>(k));
            throw;
        }
        return;
    }
    // Many lines: build whole blocks apart, then splice them in at once. Everything that allocates comes
    // before the splice; from the splice on nothing fails.
    std::vector<Block> fresh;
    std::int64_t added = 0;
    std::size_t g = 0;
    std::size_t where = 0;
    const bool wasEmpty = d.groups.empty();
    std::size_t pinIndex = d.pins.size();
    try {
        if (pin) {
            pinIndex = d.pins.size();
            for (std::size_t k = 0; k < d.pins.size(); ++k)
                if (d.pins[k].owner == pin) pinIndex = k;
            if (pinIndex == d.pins.size()) d.pins.push_back({pin, 0});
        }
        fresh.reserve((count + d.maxRecs - 1) / d.maxRecs);
        for (std::size_t k = 0; k < count; ++k) {
            if (fresh.empty() || fresh.back().size == d.maxRecs) fresh.emplace_back(d.maxRecs);
            Block& blk = fresh.back();
            ChangeState st = ChangeState::None;
            const std::string_view t = source.next(st);
            if (pin && t.size() > kInlineMax) {
                Rec& r = blk.recs[blk.size];
                r.ptr = t.data();
                r.meta = makeMeta(t.size(), st, Kind::Pinned);
                ++d.pins[pinIndex].lines;
            } else {
                blk.recs[blk.size] = d.makeRec(t, st);
            }
            blk.size += 1;
            added += static_cast<std::int64_t>(t.size());
        }
        if (wasEmpty) {
            Impl::roomFor(d.fen, 2);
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
                d.splitBlock(l.g, l.b, off);  // the same lines in two blocks: nothing to take back
                where = l.b + 1;
            }
        }
        Impl::roomFor(d.groups[g].blocks, fresh.size());
    } catch (...) {
        for (auto& blk : fresh)
            for (const Rec& r : blk) {
                d.bytes += static_cast<std::int64_t>(r.len());  // dropRec takes it off again
                d.dropRec(r);
            }
        if (wasEmpty) d.groups.clear();
        if (pinIndex < d.pins.size() && d.pins[pinIndex].lines == 0)
            d.pins.erase(d.pins.begin() + static_cast<std::ptrdiff_t>(pinIndex));
        throw;
    }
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
    while (n > 0) {
        const Loc l = d.locate(at);
        Block& blk = d.blockAt(l);
        const auto off = static_cast<std::size_t>(at - l.start);
        const std::size_t k = std::min(blk.size - off, static_cast<std::size_t>(n));
        for (std::size_t j = off; j < off + k; ++j) d.dropRec(blk.recs[j]);
        std::copy(blk.begin() + off + k, blk.end(), blk.begin() + off);
        blk.size -= k;
        d.addLines(l.g, l.b, -static_cast<std::int64_t>(k));
        n -= static_cast<std::int64_t>(k);
        if (blk.size == 0) d.removeEmptyBlock(l.g, l.b);
    }
    if (d.total == 0) {
        d.releaseAll();  // also the index and the group array
        return;
    }
    const Loc l = d.locate(std::min(at, d.total - 1));
    d.mergeAround(l.g, l.b);
    d.releaseArenaIfMostlyUnused();
    d.releaseBufferIfUnused();
}

void LineStore::clear() {
    impl_->releaseAll();
}

void LineStore::assign(std::string&& bytes, SplitRule rule) {
    Impl& d = *impl_;
    d.releaseAll();
    d.buf = std::move(bytes);
    const char* base = d.buf.data();
    const detail::LineCount counted = detail::countLines(base, d.buf.size(), rule);
    const std::size_t lines = counted.lines;
    if (lines > 0) {
        try {
            // A line too long for the record's length field is refused rather than truncated; only a
            // buffer that long can hold one.
            if (d.buf.size() > kLenMask) {
                detail::splitLines(base, d.buf.size(), rule, [](std::size_t, std::size_t len) {
                    if (len > kLenMask) throw std::length_error("line too long");
                });
            }
            Rec* recs = d.allocArena(lines);
            const std::size_t perGroup = d.maxBlocks / 2;
            const std::size_t nBlocks = (lines + d.maxRecs - 1) / d.maxRecs;
            d.groups.reserve((nBlocks + perGroup - 1) / perGroup);
            for (std::size_t k = 0; k < lines; k += d.maxRecs) {
                if (d.groups.empty() || d.groups.back().blocks.size() == perGroup) {
                    d.groups.emplace_back();
                    d.groups.back().blocks.reserve(perGroup);
                }
                const std::size_t size = std::min(d.maxRecs, lines - k);
                Block& blk = d.groups.back().blocks.emplace_back(recs + k, size);
                blk.size = size;
                ++d.arenaBlocks;
                d.groups.back().lines += static_cast<std::int64_t>(size);
            }
            Rec* out = recs;
            detail::splitLines(base, d.buf.size(), rule, [&](std::size_t off, std::size_t len) {
                out->ptr = base + off;
                out->meta = makeMeta(len, ChangeState::None, Kind::Span);
                ++out;
            });
            assert(out == recs + lines);
        } catch (...) {
            d.releaseAll();
            throw;
        }
        d.total = static_cast<std::int64_t>(lines);
        d.spanLines = d.total;
        d.bytes = static_cast<std::int64_t>(counted.textBytes);
    }
    d.rebuildIndex();
    d.releaseBufferIfUnused();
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
        const std::size_t stop = std::min(blk.size, off + static_cast<std::size_t>(last - i));
        for (std::size_t k = off; k < stop; ++k, ++i) {
            const Rec& r = blk.recs[k];
            fn(i, r.view(), r.state());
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
    auto k = static_cast<std::size_t>(i - l.start) + 1;
    while (true) {
        // A tight walk over the records' lengths, block by block, backwards.
        const Block& blk = d.blockAt(l);
        while (k > 0) {
            --k;
            if (blk.recs[k].len() != 0) return l.start + static_cast<std::int64_t>(k);
        }
        if (l.b > 0) {
            --l.b;
        } else if (l.g > 0) {
            --l.g;
            l.b = d.groups[l.g].blocks.size() - 1;
        } else {
            return -1;
        }
        k = d.blockAt(l).size;
        l.start -= static_cast<std::int64_t>(k);
    }
}

void LineStore::survey(std::size_t minLength, std::vector<std::int64_t>& marked,
                       std::vector<std::size_t>& longLengths) const {
    const Impl& d = *impl_;
    std::int64_t i = 0;
    for (const auto& g : d.groups) {
        for (const auto& b : g.blocks) {
            for (const Rec& r : b) {
                if (r.state() != ChangeState::None) marked.push_back(i);
                if (r.len() >= minLength) longLengths.push_back(r.len());
                ++i;
            }
        }
    }
}

void LineStore::appendText(std::string& out, std::string_view terminator) const {
    const Impl& d = *impl_;
    sys::reserveHuge(out, out.size() + static_cast<std::size_t>(d.bytes) +
                              static_cast<std::size_t>(d.total) * terminator.size());
    for (const auto& g : d.groups) {
        for (const auto& b : g.blocks) {
            for (const Rec& r : b) {
                out.append(r.data(), r.len());
                out.append(terminator);
            }
        }
    }
}

std::size_t LineStore::memoryUsage() const {
    const Impl& d = *impl_;
    std::size_t total = sizeof(Impl);
    if (d.buf.capacity() > std::string().capacity()) total += d.buf.capacity() + 1;
    total += d.arenaBytes;
    total += d.groups.capacity() * sizeof(Group);
    for (const auto& g : d.groups) {
        total += g.blocks.capacity() * sizeof(Block);
        for (const auto& b : g.blocks)
            if (b.own) total += b.cap * sizeof(Rec);
    }
    total += d.fen.capacity() * sizeof(std::int64_t);
    total += d.ownedHeap;
    for (const auto& pin : d.pins) total += pin.owner->capacity() + 1;  // shared, but kept alive by us too
    return total;
}

std::string LineStore::checkInvariants() const {
    const Impl& d = *impl_;
    std::int64_t lines = 0;
    std::int64_t bytes = 0;
    std::int64_t spans = 0;
    std::size_t onArena = 0;
    std::vector<std::int64_t> pinned(d.pins.size());
    for (std::size_t g = 0; g < d.groups.size(); ++g) {
        const Group& grp = d.groups[g];
        const std::string where = "group " + std::to_string(g);
        if (grp.blocks.empty()) return "empty " + where;
        if (grp.blocks.size() > d.maxBlocks) return "overfull " + where;
        std::int64_t groupLines = 0;
        for (std::size_t b = 0; b < grp.blocks.size(); ++b) {
            const Block& blk = grp.blocks[b];
            const std::string at = where + " block " + std::to_string(b);
            if (blk.size == 0) return "empty " + at;
            if (blk.size > blk.cap || blk.cap > d.maxRecs) return "overfull " + at;
            if (!blk.own) ++onArena;
            if (b + 1 < grp.blocks.size() && blk.size < d.minRecs && grp.blocks[b + 1].size < d.minRecs)
                return "two small neighbours at " + at;
            for (const Rec& r : blk) {
                bytes += static_cast<std::int64_t>(r.len());
                if (r.kind() == Kind::Pinned) {
                    ++pinned[d.pinOf(r.ptr)];
                    const std::string& b = *d.pins[d.pinOf(r.ptr)].owner;
                    if (r.ptr + r.len() > b.data() + b.size())
                        return "pinned line outside its buffer in " + at;
                } else if (r.kind() == Kind::Span) {
                    ++spans;
                    if (r.ptr < d.buf.data() || r.ptr + r.len() > d.buf.data() + d.buf.size())
                        return "span outside the buffer in " + at;
                } else if (r.kind() == Kind::Inline && r.len() > kInlineMax) {
                    return "inline line too long in " + at;
                }
            }
            groupLines += static_cast<std::int64_t>(blk.size);
        }
        if (groupLines != grp.lines) return "line count of " + where;
        lines += groupLines;
    }
    if (lines != d.total) return "line count " + std::to_string(lines) + " != " + std::to_string(d.total);
    if (bytes != d.bytes) return "byte count " + std::to_string(bytes) + " != " + std::to_string(d.bytes);
    for (std::size_t k = 0; k < d.pins.size(); ++k)
        if (pinned[k] != d.pins[k].lines || pinned[k] == 0) return "pin " + std::to_string(k) + " line count";
    if (spans != d.spanLines)
        return "span count " + std::to_string(spans) + " != " + std::to_string(d.spanLines);
    if (onArena != d.arenaBlocks || (onArena == 0) != (d.arena == nullptr))
        return "arena blocks " + std::to_string(onArena) + " != " + std::to_string(d.arenaBlocks);
    if (d.fen.size() != d.groups.size() + 1 && !(d.groups.empty() && d.fen.empty())) return "index size";
    for (std::size_t i = 1; i < d.fen.size(); ++i) {
        std::int64_t want = 0;
        for (std::size_t k = i - (i & (~i + 1)); k < i; ++k) want += d.groups[k].lines;
        if (d.fen[i] != want) return "index entry " + std::to_string(i);
    }
    return {};
}

}  // namespace zelkon::editor
