// The inside of LineStore, shared by the files that make it up along its seams:
//   line_store_lines.cpp  line records (the four kinds, make and drop, growing in place) and pins
//   line_store_compact.cpp  compact blocks (the arena, assign, turning into records, the compact erase)
//   line_store_index.cpp    the block index (groups, the Fenwick index, split and merge)
//   line_store_check.cpp    the invariant checks and the memory accounting
//   line_store.cpp          the public operations
// Lookups that every read takes (locate and its neighbours) stay inline here. Internal to the core.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/core/grow.h"
#include "editor/core/line_break_scanner.h"
#include "editor/core/line_store.h"
#include "editor/core/line_store_records.h"

namespace zelkon::editor {

namespace detail {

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

// A cut of loaded bytes into compact blocks on the arena, under way: the block being filled, the room left
// on the arena, and what the closed blocks hold. Offsets count from the start of the bytes, so the bytes
// may move while the cut goes on (a file that grows while it is read); the blocks get their bases and
// their pin when it ends.
struct CompactCut {
    std::uint32_t* out = nullptr;     // the next line's offset goes here
    std::uint32_t* stop = nullptr;    // the end of the current block's offsets
    std::size_t first = 0;            // where the current block's first line starts
    std::size_t lastEnd = 0;          // where the line cut last ends
    Block* blk = nullptr;             // the block being filled
    char* room = nullptr;             // the next free slot of the arena's last chunk
    char* roomEnd = nullptr;          // the end of that chunk
    std::size_t lines = 0;            // lines of the blocks closed
    std::int64_t textBytes = 0;       // their bytes
    std::vector<std::size_t> firsts;  // every block's first byte
    FileLineCut split;                // where the file rule stopped, for bytes that come in pieces
};

}  // namespace detail

using detail::Block;
using detail::compactBytes;
using detail::Group;
using detail::GrownHead;
using detail::kDeadBit;
using detail::kGapShift;
using detail::Kind;
using detail::kInlineMax;
using detail::kLenMask;
using detail::kMaxGap;
using detail::kStateBits;
using detail::Loc;
using detail::makeMeta;
using detail::Pin;
using detail::Rec;

struct LineStore::Impl {
    std::size_t maxRecs;    // lines per block at most
    std::size_t minRecs;    // a block below this joins a neighbour that has room
    std::size_t maxBlocks;  // blocks per group at most; a fuller group is split in halves
    std::size_t minBlocks;  // a group below this joins a neighbour that has room
    std::size_t span;       // bytes a compact block covers at most

    // Buffers that Shared records and compact blocks point into: the loaded bytes, undo steps' bytes.
    std::vector<std::unique_ptr<Pin>> pins;
    mutable std::size_t lastPin = 0;   // where pinOf found the last one
    mutable std::size_t otherPin = 0;  // and the one before

    // The compact arrays of the last assign(), in a few large chunks that are added as the lines come and
    // never moved; compact blocks made later own theirs.
    std::vector<std::unique_ptr<void, detail::FreeDeleter>> arena;
    std::size_t arenaBytes = 0;
    std::size_t arenaBlocks = 0;    // blocks still on a slice of the arena; at 0 the arena is freed
    std::size_t compactBlocks = 0;  // blocks in the compact form
    // One records array kept while compact blocks exist: cutting a compact line short may have to turn
    // its block into records, and cutting never fails.
    std::unique_ptr<void, detail::FreeDeleter> spare;

    std::vector<Group> groups;      // no empty group, no empty block (outside an operation)
    std::vector<std::int64_t> fen;  // Fenwick tree of group sizes, 1-based

    // Lines set while packing go into chunks of their own (held by a pin each) instead of one heap
    // allocation each; the chunk being filled is held by one count of its own. Lines moved off pages
    // of the loaded bytes fill chunks apart (`moved`), so that the chunks of a command's lines go
    // whole when it is undone.
    bool packing = false;
    detail::Packer written;
    detail::Packer moved;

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
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    Block& blockAt(const Loc& l) { return groups[l.g].blocks[l.b]; }
    const Block& blockAt(const Loc& l) const { return groups[l.g].blocks[l.b]; }

    // --- records and pins (line_store_lines.cpp) ----------------------------------------------

    Rec makeRec(std::string_view text, ChangeState s);
    // Gives back what a record holds and takes its length off the store's byte count; the record itself
    // and its block's count are left to the caller.
    void dropRec(const Rec& r) noexcept;
    // The pin whose buffer holds p, nullptr when none does (a record's bytes lie inside one buffer; few
    // pins exist at a time).
    Pin* findPin(const char* p) const;
    Pin* pinOf(const char* p) const;
    // The pin of owner, made if there is none yet.
    Pin* pinFor(const std::shared_ptr<const std::string>& owner);
    Pin* pinFor(const std::shared_ptr<sys::PageBuffer>& owner);
    Pin* pinFor(std::shared_ptr<const void> owner, const char* base, std::size_t size, std::size_t held,
                sys::PageBuffer* pages);
    // Copies text into the packed chunks that lines written by whole-document commands share, and
    // counts a line there; throws std::bad_alloc before any change when there is no memory.
    // With `from`, a line moved off offset `at` of that page buffer (into the `moved` chunks).
    const char* pack(std::string_view text, detail::Packer& into, sys::PageBuffer* from = nullptr,
                     std::uint64_t at = 0);
    // The chunk being filled is let go: it stays while lines are in it.
    void endPacking(detail::Packer& into) noexcept;
    void dropPin(const Pin* pin) noexcept;
    // n lines stopped referring to pin; the pin goes with the last one.
    void unref(Pin* pin, std::int64_t n) noexcept;
    // Drops a pin that a failed operation added and no line refers to.
    void dropPinIfUnused(const Pin* pin) noexcept;
    // Grown line r edited in place: bytes [offset, offset + len) replaced by text, n bytes after it. Its
    // room grows by half when it runs out and shrinks when most of the line went.
    void editGrown(Rec& r, std::size_t offset, std::size_t len, std::string_view text, std::size_t n);
    // The first edit of line k of blk (n bytes after it): a Grown copy of its own with room to spare, the
    // block in the records form. Throws before any change when memory runs out.
    void growFirst(Block& blk, std::size_t k, std::size_t offset, std::size_t len, std::string_view text,
                   std::size_t n);
    // Cuts record r, longer than n bytes, to its first n; large allocations give back what they can.
    void cutRec(Rec& r, std::size_t n) noexcept;
    // Puts text in place of line i's bytes without allocating: inline when short, else into the line's own
    // heap block when it holds that much. False, with nothing changed, where that cannot be done.
    bool rewriteInPlace(std::int64_t i, std::string_view text) noexcept;

    // --- block storage and compact blocks (line_store_compact.cpp) -------------------------------

    Rec* newRecords();
    Block recordsBlock();
    // An empty compact block with room for maxRecs lines of pin's buffer.
    Block compactBlock(Pin* pin);
    void ensureSpare();
    void refillSpare() noexcept;
    // The block leaves the compact form: its arrays are freed or leave the arena. Its pin is left to the
    // caller.
    void retireCompact(Block& b) noexcept;
    // Writes the lines of compact block b as records to out and returns how many. Lines short enough go
    // inside their records; `inlined` counts them, as they no longer refer to the pin.
    static std::size_t writeRecords(const Block& b, Rec* out, std::int64_t& inlined) noexcept;
    // Turns compact block b into records held in space (room for maxRecs records).
    void toRecords(Block& b, Rec* space) noexcept;
    // Block b in the records form, for an edit; throws before any change when memory runs out.
    void makeRecords(Block& b);
    // The same for the changes that never fail: from the spare when nothing else is left; false when
    // even that is gone.
    bool tryRecords(Block& b) noexcept;
    // Moves a compact block off the arena into arrays of its own.
    void ownArrays(Block& b);
    // Gives back everything block b refers to, before the block itself goes.
    void dropBlock(Block& b) noexcept;
    // A new chunk of the arena with room for n bytes, not advised for huge pages: the open fills it as
    // it reads the file, whose buffer is not advised either (see sys::readFile).
    void* allocArena(std::size_t n);
    void freeArena() noexcept;
    // After a large erase: a few blocks left on the arena would keep all of it. When they use under a
    // quarter of it they move to arrays of their own and the arena goes; without memory for that they stay.
    void releaseArenaIfMostlyUnused() noexcept;
    // Whether t continues compact block b: right behind its last line (a short gap between), and inside
    // the span its offsets reach.
    bool continues(const Block& b, std::string_view t) const;
    // Appends one line to the blocks being built for a splice. With a pin (whose buffer holds t) the line
    // stays a span of the buffer in a compact block while the block's lines follow each other there;
    // otherwise, and for the rest of a block where they stop doing so, it becomes a record.
    void build(std::vector<Block>& fresh, Pin* pin, std::string_view t, ChangeState st);
    // The loaded bytes, cut by rule, as compact blocks on the arena, in one pass over the bytes: each
    // line's offset is written as the line is found, each block's gaps and byte count when it is full.
    // Only for buffers within the span of the offsets. Sets the store's line and byte counts.
    void assignCompact(Pin* pin, SplitRule rule);
    // The line of data starting at byte start and ending at byte end goes to the cut; size is the bytes'
    // size where known (it bounds the lines still to come), else 0, and hint what they are expected to be.
    void cutLine(detail::CompactCut& c, const char* data, std::size_t size, std::size_t hint,
                 std::size_t start, std::size_t end) {
        if (c.out == c.stop) nextCutBlock(c, data, size, hint, start);
        *c.out++ = static_cast<std::uint32_t>(start - c.first);
        c.lastEnd = end;
    }
    // Closes the block being filled, if any, and opens one for the line starting at byte pos.
    void nextCutBlock(detail::CompactCut& c, const char* data, std::size_t size, std::size_t hint,
                      std::size_t pos);
    // Writes the gaps and the byte count of the block being filled, from its bytes in data.
    void closeCutBlock(detail::CompactCut& c, const char* data);
    // Ends the cut of all of pin's bytes: the last block closed, every block given its base and pin, and
    // the store's counts set. Never fails.
    void finishCut(detail::CompactCut& c, Pin* pin) noexcept;
    // Replaces every line by the lines of the pinned bytes.
    void assignPinned(Pin* pin, SplitRule rule);
    // Where each line of records block blk sits in the page buffer its first line views (or was moved
    // off), so that the block can be compact: views where they point, moved lines where they came from,
    // short lines right behind the line before. False when the block cannot be compact.
    bool placeViews(Block& blk, std::vector<const char*>& at) noexcept;
    // Takes back the blocks built for a splice that failed: their lines, the group made for them in an
    // empty store, and the hold on pin (when not null) taken while building.
    void dropBuilt(std::vector<Block>& fresh, bool wasEmpty, Pin* pin) noexcept;
    // Takes lines [k, k + n) out of block blk, which keeps at least one line. Never fails: a compact
    // block that cannot be rewritten keeps the erased lines as dead slots.
    void eraseIn(Block& blk, std::size_t k, std::size_t n) noexcept;

    // --- the block index (line_store_index.cpp) --------------------------------------------------

    void rebuildIndex();
    // Moves records [at, size) of records block (g, b) into a new block right after it. What can fail to
    // allocate comes first, so that a failure leaves the block as it was.
    void splitBlock(std::size_t g, std::size_t b, std::size_t at);
    // Splits an overfull group into groups of half the maximum. Without the memory for it the group stays
    // overfull, which costs only a longer scan: lines are never lost to a failed reshaping.
    void splitGroupIfFull(std::size_t g) noexcept;
    // Appends block b+1 of group g to block b and removes it; false when there was no memory for it. The
    // joined block holds records: two compact blocks rarely continue each other's bytes.
    bool joinBlocks(std::size_t g, std::size_t b) noexcept;
    // After lines went out of block (g, b): joins small blocks around it with neighbours that have room,
    // so that no two small blocks stay side by side, then does the same for a small group. Never fails: a
    // join without the memory for it is left undone.
    void mergeAround(std::size_t g, std::size_t b) noexcept;
    // Where a line inserted before index at (0 <= at <= total) goes: a records block with room and the
    // offset in it. Turns a compact block into records and splits a full block.
    std::pair<Loc, std::size_t> slotForInsert(std::int64_t at);
    // Puts blocks built apart into the empty store as its groups.
    void adopt(std::vector<Block>& fresh);

    // Drops every line, block, pin and the index (line_store.cpp).
    void releaseAll() noexcept;

    // --- checks for tests (line_store_check.cpp) ----------------------------------------------------

    // Index of pin in pins, pins.size() when it is none of them.
    std::size_t pinIndex(const Pin* pin) const;
    // What is wrong with block blk (named `at`), or an empty string. Add its byte count to blockBytes and
    // the lines it holds of each pin to pinned.
    std::string checkCompact(const Block& blk, const std::string& at, std::vector<std::int64_t>& pinned,
                             std::int64_t& blockBytes) const;
    std::string checkRecords(const Block& blk, const std::string& at, std::vector<std::int64_t>& pinned,
                             std::int64_t& blockBytes) const;

    // --- finding lines: inline, as every read and edit takes them ----------------------------------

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
};

// Characters of a block's lines, counted when first asked and kept until the block changes.
std::int64_t blockChars(const Block& blk);

}  // namespace zelkon::editor
