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

#include "editor/core/line_store_records.h"
#include "editor/core/line_store_split.h"
#include "system/memory.h"

namespace zelkon::editor {

using detail::Block;
using detail::compactBytes;
using detail::GrownHead;
using detail::kDeadBit;
using detail::kGapShift;
using detail::Kind;
using detail::kInlineMax;
using detail::kLenMask;
using detail::kMaxGap;
using detail::kStateBits;
using detail::makeMeta;
using detail::Pin;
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
    std::size_t maxRecs;    // lines per block at most
    std::size_t minRecs;    // a block below this joins a neighbour that has room
    std::size_t maxBlocks;  // blocks per group at most; a fuller group is split in halves
    std::size_t minBlocks;  // a group below this joins a neighbour that has room
    std::size_t span;       // bytes a compact block covers at most

    // Buffers that Shared records and compact blocks point into: the loaded bytes, undo steps' bytes.
    std::vector<std::unique_ptr<Pin>> pins;
    mutable std::size_t lastPin = 0;  // where pinOf found the last one

    // The compact arrays of the last assign() in one allocation; compact blocks made later own theirs.
    std::unique_ptr<void, detail::FreeDeleter> arena;
    std::size_t arenaBytes = 0;
    std::size_t arenaBlocks = 0;    // blocks still on a slice of the arena; at 0 the arena is freed
    std::size_t compactBlocks = 0;  // blocks in the compact form
    // One records array kept while compact blocks exist: cutting a compact line short may have to turn
    // its block into records, and cutting never fails.
    std::unique_ptr<void, detail::FreeDeleter> spare;

    std::vector<Group> groups;      // no empty group, no empty block (outside an operation)
    std::vector<std::int64_t> fen;  // Fenwick tree of group sizes, 1-based

    std::int64_t total = 0;     // lines
    std::int64_t bytes = 0;     // sum of line lengths
    std::size_t ownedHeap = 0;  // heap bytes of Heap records

    mutable Loc cur;
    mutable bool curValid = false;

    Impl(std::size_t blockRecords, std::size_t compactSpan)
        : maxRecs(std::clamp<std::size_t>(blockRecords, 4, std::size_t{1} << 20)),
          minRecs(maxRecs / 4),
          maxBlocks(2 * std::clamp<std::size_t>(maxRecs / 8, 4, 64)),
          minBlocks(maxBlocks / 4),
          span(std::clamp<std::size_t>(compactSpan, 1, detail::kCompactSpan)) {}
    ~Impl() { releaseAll(); }

    Block& blockAt(const Loc& l) { return groups[l.g].blocks[l.b]; }
    const Block& blockAt(const Loc& l) const { return groups[l.g].blocks[l.b]; }

    // --- records and pins ----------------------------------------------------------------------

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

    // Gives back what a record holds and takes its length off the store's byte count; the record itself
    // and its block's count are left to the caller.
    void dropRec(const Rec& r) noexcept {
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

    // The pin whose buffer holds p, nullptr when none does (a record's bytes lie inside one buffer; few
    // pins exist at a time).
    Pin* findPin(const char* p) const {
        if (lastPin < pins.size() && pins[lastPin]->holds(p)) return pins[lastPin].get();
        for (std::size_t k = 0; k < pins.size(); ++k)
            if (pins[k]->holds(p)) {
                lastPin = k;
                return pins[k].get();
            }
        return nullptr;
    }
    Pin* pinOf(const char* p) const {
        Pin* pin = findPin(p);
        assert(pin != nullptr && "shared record outside every pin");
        return pin;
    }

    // The pin of owner, made if there is none yet.
    Pin* pinFor(const std::shared_ptr<const std::string>& owner) {
        for (const auto& p : pins)
            if (p->owner == owner) return p.get();
        roomFor(pins, 1);
        pins.push_back(std::make_unique<Pin>(Pin{owner, 0}));
        return pins.back().get();
    }

    void dropPin(const Pin* pin) noexcept {
        for (std::size_t k = 0; k < pins.size(); ++k)
            if (pins[k].get() == pin) {
                pins.erase(pins.begin() + static_cast<std::ptrdiff_t>(k));
                lastPin = 0;
                return;
            }
    }

    // n lines stopped referring to pin; the pin goes with the last one.
    void unref(Pin* pin, std::int64_t n) noexcept {
        if (n == 0) return;
        pin->lines -= n;
        if (pin->lines == 0) dropPin(pin);
    }

    // Drops a pin that a failed operation added and no line refers to.
    void dropPinIfUnused(const Pin* pin) noexcept {
        for (const auto& p : pins)
            if (p.get() == pin && p->lines == 0) {
                dropPin(pin);
                return;
            }
    }

    // --- block storage -------------------------------------------------------------------------

    Rec* newRecords() {
        void* p = std::malloc(maxRecs * sizeof(Rec));
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<Rec*>(p);
    }

    Block recordsBlock() {
        Block b;
        b.recs = newRecords();
        b.own.reset(b.recs);
        return b;
    }

    // An empty compact block with room for maxRecs lines of pin's buffer.
    Block compactBlock(Pin* pin) {
        void* p = std::malloc(compactBytes(maxRecs));
        if (p == nullptr) throw std::bad_alloc();
        Block b;
        b.own.reset(p);
        b.off = static_cast<std::uint32_t*>(p);
        b.meta = reinterpret_cast<std::uint8_t*>(b.off + maxRecs + 1);
        b.cap = static_cast<std::uint32_t>(maxRecs);
        b.pin = pin;
        b.off[0] = 0;
        ++compactBlocks;
        return b;
    }

    void ensureSpare() {
        if (compactBlocks > 0 && !spare) spare.reset(newRecords());
    }
    void refillSpare() noexcept {
        if (compactBlocks > 0 && !spare) spare.reset(std::malloc(maxRecs * sizeof(Rec)));
    }

    // The block leaves the compact form: its arrays are freed or leave the arena. Its pin is left to the
    // caller.
    void retireCompact(Block& b) noexcept {
        if (!b.own && --arenaBlocks == 0) {
            arena.reset();
            arenaBytes = 0;
        }
        b.own.reset();
        b.off = nullptr;
        b.meta = nullptr;
        b.base = nullptr;
        b.pin = nullptr;
        b.phys = 0;
        b.cap = 0;
        if (--compactBlocks == 0) spare.reset();
    }

    // Writes the lines of compact block b as records to out and returns how many. Lines short enough go
    // inside their records; `inlined` counts them, as they no longer refer to the pin.
    static std::size_t writeRecords(const Block& b, Rec* out, std::int64_t& inlined) noexcept {
        std::size_t k = 0;
        for (std::size_t p = 0; p < b.phys; ++p) {
            if (b.dead(p)) continue;
            const std::string_view t = b.slotText(p);
            Rec& r = out[k++];
            if (t.size() <= kInlineMax) {
                std::memset(r.inl, 0, kInlineMax);
                if (!t.empty()) std::memcpy(r.inl, t.data(), t.size());
                r.meta = makeMeta(t.size(), b.slotState(p), Kind::Inline);
                ++inlined;
            } else {
                r.ptr = t.data();
                r.meta = makeMeta(t.size(), b.slotState(p), Kind::Shared);
            }
        }
        return k;
    }

    // Turns compact block b into records held in space (room for maxRecs records).
    void toRecords(Block& b, Rec* space) noexcept {
        std::int64_t inlined = 0;
        writeRecords(b, space, inlined);
        Pin* pin = b.pin;
        retireCompact(b);
        b.own.reset(space);
        b.recs = space;
        unref(pin, inlined);
    }

    // Block b in the records form, for an edit; throws before any change when memory runs out.
    void makeRecords(Block& b) {
        if (b.compact()) toRecords(b, newRecords());
    }

    // The same for the changes that never fail: from the spare when nothing else is left; false when
    // even that is gone.
    bool tryRecords(Block& b) noexcept {
        void* p = std::malloc(maxRecs * sizeof(Rec));
        if (p == nullptr) p = spare.release();
        if (p == nullptr) return false;
        toRecords(b, static_cast<Rec*>(p));
        refillSpare();
        return true;
    }

    // Moves a compact block off the arena into arrays of its own.
    void ownArrays(Block& b) {
        void* p = std::malloc(compactBytes(b.phys));
        if (p == nullptr) throw std::bad_alloc();
        auto* o = static_cast<std::uint32_t*>(p);
        auto* m = reinterpret_cast<std::uint8_t*>(o + b.phys + 1);
        std::memcpy(o, b.off, (b.phys + std::size_t{1}) * sizeof(std::uint32_t));
        std::memcpy(m, b.meta, b.phys);
        b.own.reset(p);
        b.off = o;
        b.meta = m;
        b.cap = b.phys;
        if (--arenaBlocks == 0) {
            arena.reset();
            arenaBytes = 0;
        }
    }

    // Gives back everything block b refers to, before the block itself goes.
    void dropBlock(Block& b) noexcept {
        if (b.compact()) {
            bytes -= b.bytes;
            Pin* pin = b.pin;
            const std::int64_t n = b.size;
            retireCompact(b);
            unref(pin, n);
        } else {
            for (std::size_t k = 0; k < b.size; ++k) dropRec(b.recs[k]);
        }
        b.size = 0;
        b.bytes = 0;
    }

    void releaseAll() noexcept {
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
        arena.reset();
        arenaBytes = 0;
        arenaBlocks = 0;
        compactBlocks = 0;
        spare.reset();
        std::vector<std::unique_ptr<Pin>>().swap(pins);
        lastPin = 0;
        total = 0;
        bytes = 0;
        ownedHeap = 0;
        curValid = false;
    }

    // Room for n bytes in one go. Large arenas are aligned and advised to use huge pages, which saves
    // most of the page faults of filling them.
    void* allocArena(std::size_t n) {
        std::size_t size = n;
        void* p = nullptr;
        if (size >= 2 * sys::kHugePageBytes) {
            size = (size + sys::kHugePageBytes - 1) & ~(sys::kHugePageBytes - 1);
            p = sys::allocateHugePages(size);
        } else {
            p = std::malloc(size);
        }
        if (p == nullptr) throw std::bad_alloc();
        arena.reset(p);
        arenaBytes = size;
        return p;
    }

    // After a large erase: a few blocks left on the arena would keep all of it. When they use under a
    // quarter of it they move to arrays of their own and the arena goes; without memory for that they stay.
    void releaseArenaIfMostlyUnused() noexcept {
        if (arenaBlocks == 0 || arenaBlocks * compactBytes(maxRecs) * 4 > arenaBytes) return;
        for (auto& g : groups)
            for (auto& b : g.blocks)
                if (b.compact() && !b.own) {
                    try {
                        ownArrays(b);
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

    void fenAdd(std::size_t g, std::int64_t delta) {
        for (std::size_t i = g + 1; i < fen.size(); i += i & (~i + 1)) fen[i] += delta;
    }

    // Line count of block (g, b) changed by delta.
    void addLines(std::size_t g, std::size_t b, std::int64_t delta) {
        groups[g].lines += delta;
        total += delta;
        fenAdd(g, delta);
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

    // The block before l, if any.
    bool prev(Loc& l) const {
        if (l.b > 0) {
            --l.b;
        } else if (l.g > 0) {
            --l.g;
            l.b = groups[l.g].blocks.size() - 1;
        } else {
            return false;
        }
        l.start -= static_cast<std::int64_t>(blockAt(l).size);
        return true;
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

    // --- reshaping -----------------------------------------------------------------------------

    // Makes room for `extra` more elements without a reallocation later, growing by doubling.
    template <class Vector>
    static void roomFor(Vector& v, std::size_t extra) {
        if (v.size() + extra > v.capacity()) v.reserve(std::max(v.size() + extra, 2 * v.capacity()));
    }

    // Moves records [at, size) of records block (g, b) into a new block right after it. What can fail to
    // allocate comes first, so that a failure leaves the block as it was.
    void splitBlock(std::size_t g, std::size_t b, std::size_t at) {
        auto& blocks = groups[g].blocks;
        roomFor(blocks, 1);
        Block fresh = recordsBlock();
        Block& old = blocks[b];
        assert(!old.compact());
        std::copy(old.recs + at, old.recs + old.size, fresh.recs);
        fresh.size = static_cast<std::uint32_t>(old.size - at);
        for (std::size_t k = 0; k < fresh.size; ++k)
            fresh.bytes += static_cast<std::int64_t>(fresh.recs[k].len());
        old.bytes -= fresh.bytes;
        old.size = static_cast<std::uint32_t>(at);
        blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(fresh));
        curValid = false;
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

    // Appends block b+1 of group g to block b and removes it; false when there was no memory for it. The
    // joined block holds records: two compact blocks rarely continue each other's bytes.
    bool joinBlocks(std::size_t g, std::size_t b) noexcept {
        auto& blocks = groups[g].blocks;
        if (blocks[b].compact()) {
            void* p = std::malloc(maxRecs * sizeof(Rec));
            if (p == nullptr) return false;
            toRecords(blocks[b], static_cast<Rec*>(p));
        }
        Block& dst = blocks[b];
        Block& src = blocks[b + 1];
        if (src.compact()) {
            std::int64_t inlined = 0;
            writeRecords(src, dst.recs + dst.size, inlined);
            Pin* pin = src.pin;
            retireCompact(src);
            unref(pin, inlined);
        } else {
            std::copy(src.recs, src.recs + src.size, dst.recs + dst.size);
        }
        dst.size += src.size;
        dst.bytes += src.bytes;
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

    // Where a line inserted before index at (0 <= at <= total) goes: a records block with room and the
    // offset in it. Turns a compact block into records and splits a full block.
    std::pair<Loc, std::size_t> slotForInsert(std::int64_t at) {
        if (groups.empty()) {
            fen.reserve(2);
            Group first;
            first.blocks.push_back(recordsBlock());
            groups.push_back(std::move(first));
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
        if (at == total && blk.size == maxRecs) {
            // Appending past a full last block: start a new one rather than leave a half-empty block.
            auto& blocks = groups[l.g].blocks;
            roomFor(blocks, 1);
            blocks.push_back(recordsBlock());
            curValid = false;
            splitGroupIfFull(l.g);
            return slotForInsert(at);
        }
        makeRecords(blk);
        if (blk.size < maxRecs) return {l, off};
        splitBlock(l.g, l.b, blk.size / 2);
        splitGroupIfFull(l.g);
        return slotForInsert(at);
    }

    // --- building blocks of many lines ---------------------------------------------------------

    // Whether t continues compact block b: right behind its last line (a short gap between), and inside
    // the span its offsets reach.
    bool continues(const Block& b, std::string_view t) const {
        if (b.size == 0) return t.size() <= span;
        const char* end = b.base + b.off[b.size];
        return t.data() >= end && static_cast<std::size_t>(t.data() - end) <= kMaxGap &&
               static_cast<std::size_t>(t.data() + t.size() - b.base) <= span;
    }

    // Appends one line to the blocks being built for a splice. With a pin (whose buffer holds t) the line
    // stays a span of the buffer in a compact block while the block's lines follow each other there;
    // otherwise, and for the rest of a block where they stop doing so, it becomes a record.
    void build(std::vector<Block>& fresh, Pin* pin, std::string_view t, ChangeState st) {
        if (t.size() > kLenMask) throw std::length_error("line too long");
        if (fresh.empty() || fresh.back().size == maxRecs) {
            roomFor(fresh, 1);
            fresh.push_back(pin != nullptr ? compactBlock(pin) : recordsBlock());
        }
        Block& b = fresh.back();
        if (b.compact() && !continues(b, t)) toRecords(b, newRecords());
        const std::size_t s = b.size;
        if (b.compact()) {
            if (s == 0) {
                b.base = t.data();
            } else {
                const auto gap = static_cast<std::size_t>(t.data() - (b.base + b.off[s]));
                b.meta[s - 1] = static_cast<std::uint8_t>(b.meta[s - 1] | gap << kGapShift);
            }
            b.off[s] = static_cast<std::uint32_t>(t.data() - b.base);
            b.off[s + 1] = static_cast<std::uint32_t>(t.data() + t.size() - b.base);
            b.meta[s] = static_cast<std::uint8_t>(st);
            b.phys = static_cast<std::uint32_t>(s + 1);
            ++pin->lines;
        } else if (pin != nullptr && t.size() > kInlineMax) {
            Rec& r = b.recs[s];
            r.ptr = t.data();
            r.meta = makeMeta(t.size(), st, Kind::Shared);
            ++pin->lines;
        } else {
            b.recs[s] = makeRec(t, st);
        }
        b.size = static_cast<std::uint32_t>(s + 1);
        b.bytes += static_cast<std::int64_t>(t.size());
    }

    // Puts blocks built apart into the empty store as its groups.
    void adopt(std::vector<Block>& fresh) {
        const std::size_t perGroup = maxBlocks / 2;
        groups.reserve((fresh.size() + perGroup - 1) / perGroup);
        for (std::size_t k = 0; k < fresh.size(); k += perGroup) {
            Group grp;
            grp.blocks.reserve(std::min(perGroup, fresh.size() - k));
            for (std::size_t j = k; j < std::min(k + perGroup, fresh.size()); ++j) {
                grp.lines += fresh[j].size;
                grp.blocks.push_back(std::move(fresh[j]));
            }
            groups.push_back(std::move(grp));
        }
    }

    // The loaded bytes, cut by rule, as compact blocks on one arena: one pass writes each line's offset
    // and the gap before the next. Only for buffers within the span of the offsets.
    void assignCompact(Pin* pin, SplitRule rule, std::size_t lines) {
        const char* buf = pin->owner->data();
        const std::size_t size = pin->owner->size();
        const std::size_t nBlocks = (lines + maxRecs - 1) / maxRecs;
        const std::size_t words = lines + nBlocks;
        auto* offs = static_cast<std::uint32_t*>(allocArena(words * sizeof(std::uint32_t) + lines));
        auto* metas = reinterpret_cast<std::uint8_t*>(offs + words);
        const std::size_t perGroup = maxBlocks / 2;
        groups.reserve((nBlocks + perGroup - 1) / perGroup);
        for (std::size_t k = 0, o = 0; k < lines; k += maxRecs) {
            if (groups.empty() || groups.back().blocks.size() == perGroup) {
                groups.emplace_back();
                groups.back().blocks.reserve(perGroup);
            }
            const auto n = static_cast<std::uint32_t>(std::min(maxRecs, lines - k));
            Block& blk = groups.back().blocks.emplace_back();
            blk.off = offs + o;
            blk.meta = metas + k;
            blk.size = n;
            blk.phys = n;
            blk.pin = pin;
            o += n + 1;
            ++arenaBlocks;
            ++compactBlocks;
            groups.back().lines += n;
        }
        // The cut writes each line's offset in its block; a block's gaps are read back from the bytes
        // when it is closed, while they are still in the cache: a line followed by another ends one byte
        // before it, or two where the byte before that is a line break too (line text holds none).
        struct Cut {
            std::uint32_t* out;   // the next line's offset goes here
            std::uint32_t* stop;  // the end of the current block's offsets
            std::size_t first;    // where the current block's first line starts
            std::size_t lastEnd;  // where the line cut last ends
        };
        std::size_t g = 0;
        std::size_t bi = 0;
        Block* blk = &groups[0].blocks[0];
        Cut cut{blk->off, blk->off + blk->size, 0, 0};  // the first line of the file starts at 0
        auto close = [&] {
            std::uint32_t* o = blk->off;
            const std::size_t n = blk->size;
            o[n] = static_cast<std::uint32_t>(cut.lastEnd - cut.first);
            const char* at = buf + cut.first;
            std::uint8_t* m = blk->meta;
            std::uint32_t gaps = 0;
            for (std::size_t p = 0; p + 1 < n; ++p) {
                // Without branches: CR LF and LF ends mix at random in real files.
                const std::uint32_t next = o[p + 1];
                const bool room = next - o[p] >= 2;
                const char c = at[next - 1 - static_cast<std::uint32_t>(room)];
                const std::uint32_t gap = 1 + static_cast<std::uint32_t>(room & (c == '\r' || c == '\n'));
                m[p] = static_cast<std::uint8_t>(gap << kGapShift);
                gaps += gap;
            }
            m[n - 1] = 0;
            blk->base = at;
            blk->bytes = static_cast<std::int64_t>(o[n]) - gaps;
        };
        detail::splitLines(buf, size, rule,
                           [&cut, &close, &blk, &g, &bi, this](std::size_t start, std::size_t len) {
                               if (cut.out == cut.stop) {
                                   close();
                                   if (++bi == groups[g].blocks.size()) {
                                       ++g;
                                       bi = 0;
                                   }
                                   blk = &groups[g].blocks[bi];
                                   cut.out = blk->off;
                                   cut.stop = blk->off + blk->size;
                                   cut.first = start;
                               }
                               *cut.out++ = static_cast<std::uint32_t>(start - cut.first);
                               cut.lastEnd = start + len;
                           });
        close();
        pin->lines = static_cast<std::int64_t>(lines);
    }

    // Takes lines [k, k + n) out of block blk, which keeps at least one line. Never fails: a compact
    // block that cannot be rewritten keeps the erased lines as dead slots.
    void eraseIn(Block& blk, std::size_t k, std::size_t n) noexcept {
        if (!blk.compact()) {
            for (std::size_t j = k; j < k + n; ++j) {
                blk.bytes -= static_cast<std::int64_t>(blk.recs[j].len());
                dropRec(blk.recs[j]);
            }
            std::copy(blk.recs + k + n, blk.recs + blk.size, blk.recs + k);
            blk.size -= static_cast<std::uint32_t>(n);
            return;
        }
        std::size_t p = blk.slotOf(k);
        for (std::size_t left = n; left > 0; ++p) {
            if (blk.dead(p)) continue;
            const auto len = static_cast<std::int64_t>(blk.slotText(p).size());
            blk.bytes -= len;
            bytes -= len;
            blk.meta[p] |= kDeadBit;
            --left;
        }
        blk.size -= static_cast<std::uint32_t>(n);
        unref(blk.pin, static_cast<std::int64_t>(n));  // the block keeps a line, so the pin stays
        // Dead slots at either end go at once: the first slot moves up, the last slot's end stays.
        while (blk.dead(0)) {
            ++blk.off;
            ++blk.meta;
            --blk.phys;
        }
        while (blk.dead(blk.phys - 1)) --blk.phys;
        if (blk.phys != blk.size) tryRecords(blk);
    }
};

LineStore::LineStore() : LineStore(kDefaultBlockRecords) {}
LineStore::LineStore(std::size_t blockRecords) : LineStore(blockRecords, detail::kCompactSpan) {}
LineStore::LineStore(std::size_t blockRecords, std::size_t compactSpan)
    : impl_(new Impl(blockRecords, compactSpan)) {}
LineStore::~LineStore() {
    delete impl_;
}
LineStore::LineStore(LineStore&& o) noexcept : impl_(o.impl_) {
    o.impl_ = new Impl(impl_->maxRecs, impl_->span);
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
}

namespace {

// Room for a line of n bytes that is being edited: an eighth more the first time (a loaded line of 50 MB
// gets 6 MB to type into), half as much again when that runs out.
std::size_t roomFor(std::size_t n, std::size_t had) {
    const std::size_t grown = had == 0 ? n + n / 8 + 64 : std::max(n, had + had / 2);
    return std::min<std::size_t>(grown, kLenMask);
}

// Writes line cur with bytes [offset, offset + len) replaced by text to out.
void writeReplaced(char* out, std::string_view cur, std::size_t offset, std::size_t len,
                   std::string_view text) {
    std::memcpy(out, cur.data(), offset);
    if (!text.empty()) std::memcpy(out + offset, text.data(), text.size());
    const std::size_t tail = cur.size() - offset - len;
    if (tail > 0) std::memcpy(out + offset + text.size(), cur.data() + offset + len, tail);
}

}  // namespace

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
        Rec& r = blk.recs[k];
        if (n > r.capacity()) {
            // realloc keeps the old block when it fails, so the line is still as it was.
            GrownHead* h = r.head();
            const std::size_t had = h->capacity;
            const std::size_t before = sys::allocationSize(h, sizeof(GrownHead) + had);
            std::size_t room = roomFor(n, had);
            void* q = std::realloc(h, sizeof(GrownHead) + room);
            if (q == nullptr && room > n) q = std::realloc(h, sizeof(GrownHead) + (room = n));
            if (q == nullptr) throw std::bad_alloc();
            h = static_cast<GrownHead*>(q);
            h->capacity = room;
            sys::adviseHugePages(h, sizeof(GrownHead) + room);
            r.ptr = reinterpret_cast<const char*>(h + 1);
            d.ownedHeap += sys::allocationSize(h, sizeof(GrownHead) + room);
            d.ownedHeap -= before;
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
            const std::size_t room = roomFor(n, 0);
            if (void* q = std::realloc(h, sizeof(GrownHead) + room)) {
                h = static_cast<GrownHead*>(q);
                h->capacity = room;
                r.ptr = reinterpret_cast<const char*>(h + 1);
                d.ownedHeap += sys::allocationSize(h, sizeof(GrownHead) + room);
                d.ownedHeap -= before;
            }
        }
    } else if (n <= kInlineMax) {
        char small[kInlineMax];
        writeReplaced(small, cur, offset, len, text);
        setLine(i, std::string_view(small, n));
        return;
    } else {
        // The first edit of this line: a copy of its own with room, then the block in the records form.
        d.ensureSpare();
        std::size_t room = roomFor(n, 0);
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
            d.makeRecords(blk);
        } catch (...) {
            std::free(h);
            throw;
        }
        h->capacity = room;
        Rec& r = blk.recs[k];
        cur = r.view();  // a short line moved into its record
        writeReplaced(reinterpret_cast<char*>(h + 1), cur, offset, len, text);
        const ChangeState st = r.state();
        d.dropRec(r);
        d.bytes += static_cast<std::int64_t>(cur.size());  // dropRec took the old length off
        r.ptr = reinterpret_cast<const char*>(h + 1);
        r.meta = makeMeta(n, st, Kind::Grown);
        d.ownedHeap += sys::allocationSize(h, sizeof(GrownHead) + room);
    }
    blk.bytes += grow;
    d.bytes += grow;
}

void LineStore::insert(std::int64_t at, std::string_view text, ChangeState s) {
    Impl& d = *impl_;
    if (at < 0 || at > d.total) return;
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
    } else if (kind == Kind::Grown) {
        // The room stays for the typing that usually follows; a line cut to a small part of it gives the
        // rest back as above.
        GrownHead* h = r.head();
        if (n <= kInlineMax) {
            d.ownedHeap -= sys::allocationSize(h, sizeof(GrownHead) + h->capacity);
            const char* p = r.ptr;  // the record's bytes are about to hold the text
            std::memset(r.inl, 0, kInlineMax);
            std::memcpy(r.inl, p, n);
            std::free(h);
            kind = Kind::Inline;
        } else if (n < h->capacity / 4) {
            d.ownedHeap -= sys::allocationSize(h, sizeof(GrownHead) + h->capacity);
            if (void* q = std::realloc(h, sizeof(GrownHead) + n)) {
                h = static_cast<GrownHead*>(q);
                h->capacity = n;
            }
            r.ptr = reinterpret_cast<const char*>(h + 1);
            d.ownedHeap += sys::allocationSize(h, sizeof(GrownHead) + h->capacity);
        }
    }
    r.meta = makeMeta(n, st, kind);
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
    Pin* p = nullptr;
    try {
        d.ensureSpare();
        if (pin) {
            p = d.pinFor(pin);
            ++p->lines;  // held while building: lines moved into records must not drop it
        }
        fresh.reserve((count + d.maxRecs - 1) / d.maxRecs);
        for (std::size_t k = 0; k < count; ++k) {
            ChangeState st = ChangeState::None;
            const std::string_view t = source.next(st);
            d.build(fresh, p, t, st);
        }
        for (const Block& b : fresh) added += b.bytes;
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
                // The same lines in other forms or in two blocks: nothing to take back.
                d.makeRecords(d.blockAt(l));
                d.splitBlock(l.g, l.b, off);
                where = l.b + 1;
            }
        }
        Impl::roomFor(d.groups[g].blocks, fresh.size());
        d.ensureSpare();  // compact blocks may be among the new ones
    } catch (...) {
        for (Block& blk : fresh) {
            d.bytes += blk.bytes;  // dropBlock takes it off again
            d.dropBlock(blk);
        }
        if (wasEmpty) d.groups.clear();
        if (p != nullptr) {
            --p->lines;
            d.dropPinIfUnused(p);
        }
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
    impl_->releaseAll();
}

void LineStore::assign(std::string&& bytes, SplitRule rule) {
    Impl& d = *impl_;
    d.releaseAll();
    const auto owner = std::make_shared<const std::string>(std::move(bytes));
    const char* base = owner->data();
    const std::size_t size = owner->size();
    const detail::LineCount counted = detail::countLines(base, size, rule);
    const std::size_t lines = counted.lines;
    if (lines == 0) return;
    try {
        // A line too long for the record's length field is refused rather than truncated; only a
        // buffer that long can hold one.
        if (size > kLenMask) {
            detail::splitLines(base, size, rule, [](std::size_t, std::size_t len) {
                if (len > kLenMask) throw std::length_error("line too long");
            });
        }
        Pin* pin = d.pinFor(owner);
        if (size <= d.span) {
            d.assignCompact(pin, rule, lines);
        } else {
            // Beyond the reach of 32-bit offsets from one arena: blocks built one by one, each compact
            // where its own lines allow it.
            std::vector<Block> fresh;
            ++pin->lines;  // held while building, as in insertMany
            detail::splitLines(base, size, rule, [&](std::size_t off, std::size_t len) {
                d.build(fresh, pin, {base + off, len}, ChangeState::None);
            });
            d.adopt(fresh);
            d.unref(pin, 1);
        }
        d.ensureSpare();
        d.total = static_cast<std::int64_t>(lines);
        d.bytes = static_cast<std::int64_t>(counted.textBytes);
        d.rebuildIndex();
    } catch (...) {
        d.releaseAll();
        throw;
    }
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
    for (const auto& g : d.groups) {
        for (const auto& b : g.blocks) {
            eachLine(b, [&](std::string_view t, ChangeState) {
                out.append(t);
                out.append(terminator);
            });
        }
    }
}

std::size_t LineStore::memoryUsage() const {
    const Impl& d = *impl_;
    std::size_t total = sizeof(Impl);
    total += d.arenaBytes;
    total += d.groups.capacity() * sizeof(Group);
    for (const auto& g : d.groups) {
        total += g.blocks.capacity() * sizeof(Block);
        for (const auto& b : g.blocks) {
            if (!b.own) continue;
            total += b.compact() ? compactBytes(b.cap) : d.maxRecs * sizeof(Rec);
        }
    }
    total += d.fen.capacity() * sizeof(std::int64_t);
    total += d.ownedHeap;
    if (d.spare) total += d.maxRecs * sizeof(Rec);
    total += d.pins.capacity() * sizeof(std::unique_ptr<Pin>);
    // Shared buffers count whole: we keep them alive, alone or with their other owner.
    for (const auto& pin : d.pins) {
        total += sizeof(Pin);
        if (pin->owner->capacity() > std::string().capacity()) total += pin->owner->capacity() + 1;
    }
    return total;
}

// --- Character counts -------------------------------------------------------------------------------

namespace {

std::int64_t blockChars(const Block& blk) {
    if (blk.bytes.chars >= 0) return blk.bytes.chars;
    std::size_t n = 0;
    if (!blk.compact()) {
        for (std::size_t k = 0; k < blk.size; ++k) n += text::charCount(blk.recs[k].view());
    } else {
        for (std::size_t p = 0; p < blk.phys; ++p)
            if (!blk.dead(p)) n += text::charCount(blk.slotText(p));
    }
    blk.bytes.chars = static_cast<std::int64_t>(n);
    return blk.bytes.chars;
}

}  // namespace

std::int64_t LineStore::charsBefore(std::int64_t i) const {
    const Impl& d = *impl_;
    i = std::clamp<std::int64_t>(i, 0, d.total);
    std::int64_t chars = 0;
    std::int64_t start = 0;
    for (const Group& g : d.groups) {
        for (const Block& blk : g.blocks) {
            const auto size = static_cast<std::int64_t>(blk.size);
            if (start + size > i) {
                // The part of the block before line i.
                forEach(start, i, [&](std::int64_t, std::string_view t, ChangeState) {
                    chars += static_cast<std::int64_t>(text::charCount(t));
                });
                return chars;
            }
            chars += blockChars(blk);
            start += size;
        }
    }
    return chars;
}

std::int64_t LineStore::lineAtChar(std::int64_t offset, std::int64_t& lineStart) const {
    const Impl& d = *impl_;
    lineStart = 0;
    if (d.total == 0) return -1;
    offset = std::max<std::int64_t>(offset, 0);
    std::int64_t before = 0;  // characters and line ends before the block
    std::int64_t start = 0;
    for (const Group& g : d.groups) {
        for (const Block& blk : g.blocks) {
            const auto size = static_cast<std::int64_t>(blk.size);
            const std::int64_t span = blockChars(blk) + size;  // with a line end after each line
            if (offset < before + span || start + size == d.total) {
                std::int64_t found = start + size - 1;
                std::int64_t at = before;
                forEach(start, start + size, [&](std::int64_t n, std::string_view t, ChangeState) {
                    if (found < start + size - 1 || n == found) return;
                    const auto len = static_cast<std::int64_t>(text::charCount(t)) + 1;
                    if (offset < at + len) {
                        found = n;
                        return;
                    }
                    at += len;
                });
                lineStart = at;
                return found;
            }
            before += span;
            start += size;
        }
    }
    return -1;
}

std::string LineStore::checkInvariants() const {
    const Impl& d = *impl_;
    std::int64_t lines = 0;
    std::int64_t bytes = 0;
    std::size_t onArena = 0;
    std::size_t compact = 0;
    std::vector<std::int64_t> pinned(d.pins.size());
    auto pinIndex = [&](const Pin* pin) {
        std::size_t k = 0;
        while (k < d.pins.size() && d.pins[k].get() != pin) ++k;
        return k;
    };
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
            if (blk.size > d.maxRecs) return "overfull " + at;
            if (b + 1 < grp.blocks.size() && blk.size < d.minRecs && grp.blocks[b + 1].size < d.minRecs)
                return "two small neighbours at " + at;
            std::int64_t blockBytes = 0;
            if (blk.compact()) {
                ++compact;
                if (!blk.own) ++onArena;
                const std::size_t k = pinIndex(blk.pin);
                if (k == d.pins.size()) return "compact block without its pin at " + at;
                const std::string& buf = *d.pins[k]->owner;
                pinned[k] += blk.size;
                if (blk.phys < blk.size || (blk.own && blk.phys > blk.cap)) return "slot count of " + at;
                if (blk.dead(0) || blk.dead(blk.phys - 1)) return "dead slot at an end of " + at;
                std::size_t live = 0;
                for (std::size_t p = 0; p < blk.phys; ++p) {
                    if (blk.off[p + 1] < blk.off[p] + (blk.meta[p] >> kGapShift) && !blk.dead(p))
                        return "slot ends before it starts in " + at;
                    if (blk.dead(p)) continue;
                    ++live;
                    if ((blk.meta[p] & kStateBits) > 2) return "bad state in " + at;
                    const std::string_view t = blk.slotText(p);
                    if (t.data() < buf.data() || t.data() + t.size() > buf.data() + buf.size())
                        return "compact line outside its buffer in " + at;
                    if (static_cast<std::size_t>(t.data() + t.size() - blk.base) > d.span)
                        return "compact block wider than its span at " + at;
                    blockBytes += static_cast<std::int64_t>(t.size());
                }
                if (live != blk.size) return "live slots of " + at;
            } else {
                for (std::size_t j = 0; j < blk.size; ++j) {
                    const Rec& r = blk.recs[j];
                    blockBytes += static_cast<std::int64_t>(r.len());
                    if (r.kind() == Kind::Shared) {
                        const Pin* pin = d.findPin(r.ptr);
                        if (pin == nullptr) return "shared line outside every buffer in " + at;
                        ++pinned[pinIndex(pin)];
                        if (r.ptr + r.len() > pin->owner->data() + pin->owner->size())
                            return "shared line outside its buffer in " + at;
                    } else if (r.kind() == Kind::Inline && r.len() > kInlineMax) {
                        return "inline line too long in " + at;
                    } else if (r.kind() == Kind::Grown && r.len() > r.capacity()) {
                        return "grown line longer than its room in " + at;
                    }
                }
            }
            if (blockBytes != blk.bytes) return "byte count of " + at;
            if (const std::int64_t kept = blk.bytes.chars; kept >= 0) {
                blk.bytes.chars = -1;
                if (blockChars(blk) != kept) return "character count of " + at;
            }
            bytes += blockBytes;
            groupLines += static_cast<std::int64_t>(blk.size);
        }
        if (groupLines != grp.lines) return "line count of " + where;
        lines += groupLines;
    }
    if (lines != d.total) return "line count " + std::to_string(lines) + " != " + std::to_string(d.total);
    if (bytes != d.bytes) return "byte count " + std::to_string(bytes) + " != " + std::to_string(d.bytes);
    for (std::size_t k = 0; k < d.pins.size(); ++k)
        if (pinned[k] != d.pins[k]->lines || pinned[k] == 0)
            return "pin " + std::to_string(k) + " line count";
    if (compact != d.compactBlocks)
        return "compact blocks " + std::to_string(compact) + " != " + std::to_string(d.compactBlocks);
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
