// The block index: blocks in groups, a Fenwick tree over the group sizes, and the reshaping that keeps
// blocks and groups between their bounds (splitting full ones, joining small neighbours).
#include <cstdlib>
#include <iterator>

#include "editor/core/line_store_impl.h"

namespace zelkon::editor {

// Builds the tree in one linear pass: slot i covers groups[i - 1] and slot 0 stays unused. When i
// is reached, its smaller children have already added their sums, so fen[i] is final and can be
// passed on.
void LineStore::Impl::rebuildIndex() {
    const std::size_t n = groups.size();
    fen.assign(n + 1, 0);
    for (std::size_t i = 1; i <= n; ++i) {
        fen[i] += groups[i - 1].lines;
        // Adding the lowest set bit gives the next slot whose range includes this one: 6 goes to
        // 8, 5 goes to 6.
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= n) fen[parent] += fen[i];
    }
    curValid = false;
}

// Moves the records from at onwards into a new block right after b. The group's line count stays
// the same, so the tree needs no rebuild, but the group may now exceed maxBlocks and callers
// follow with splitGroupIfFull.
void LineStore::Impl::splitBlock(std::size_t g, std::size_t b, std::size_t at) {
    auto& blocks = groups[g].blocks;
    // Room and the new block are obtained before any record moves, so a throw here leaves the old
    // block as it was.
    growFor(blocks, 1);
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

void LineStore::Impl::splitGroupIfFull(std::size_t g) noexcept {
    if (groups[g].blocks.size() <= maxBlocks) return;
    // Even pieces of at most half the maximum, so that none of them starts out small.
    const std::size_t half = maxBlocks / 2;
    // Rounded up: with maxBlocks 8 and 9 blocks, half is 4 and count is 3, and j * count / size
    // below deals the blocks out 3, 3, 3.
    const std::size_t count = (groups[g].blocks.size() + half - 1) / half;
    std::vector<Group> pieces;
    try {
        pieces.resize(count);
        for (Group& piece : pieces) piece.blocks.reserve(half);
        // One group is replaced by count, a net gain of count - 1. Reserving here keeps the later
        // insert and rebuildIndex from allocating in a noexcept function; on failure the group
        // just stays oversized.
        growFor(groups, count - 1);
        growFor(fen, count - 1);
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
    groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(g), std::make_move_iterator(pieces.begin()),
                  std::make_move_iterator(pieces.end()));
    rebuildIndex();
}

// Appends block b + 1 to block b and removes it. The caller ensures that both exist and that their
// sizes together fit in maxRecs. Returns false, with both blocks untouched, when no records array
// can be allocated.
bool LineStore::Impl::joinBlocks(std::size_t g, std::size_t b) noexcept {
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
        // Comes last because dropping the final hold destroys the pin, and the source text must
        // outlive the copying.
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

void LineStore::Impl::mergeAround(std::size_t g, std::size_t b) noexcept {
    auto& blocks = groups[g].blocks;
    // Tests the pairs around b: for b = 5 these are 4-5, 5-6 and 6-7. After a join k stays put, so
    // the enlarged block meets its next neighbour, and hi drops by one with the shifted indexes.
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
    // The blocks on either side of the seam are neighbours only now and may be small enough to
    // join. Each such call follows the loss of a group, so the recursion ends.
    mergeAround(left, seam);
}

// Finds where a line inserted at position at belongs, and returns a block in records form with at
// least one free record. Any reshaping makes the location stale, so the search then starts again.
std::pair<Loc, std::size_t> LineStore::Impl::slotForInsert(std::int64_t at) {
    if (groups.empty()) {
        fen.reserve(2);
        Group first;
        first.blocks.push_back(recordsBlock());
        groups.push_back(std::move(first));
        rebuildIndex();
    }
    Loc l;
    std::size_t off;
    // The end position belongs to no existing line, so it is taken from the last block instead of
    // being looked up.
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
        growFor(blocks, 1);
        blocks.push_back(recordsBlock());
        curValid = false;
        splitGroupIfFull(l.g);
        return slotForInsert(at);
    }
    // Must precede splitBlock, which accepts only blocks in records form.
    makeRecords(blk);
    if (blk.size < maxRecs) return {l, off};
    splitBlock(l.g, l.b, blk.size / 2);
    splitGroupIfFull(l.g);
    return slotForInsert(at);
}

// Groups the blocks at half the maximum, leaving room for later inserts: with maxBlocks 8, ten
// blocks become groups of 4, 4 and 2. The tree is not updated here, so rebuildIndex has to run
// before positions are looked up.
void LineStore::Impl::adopt(std::vector<Block>& fresh) {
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

}  // namespace zelkon::editor
