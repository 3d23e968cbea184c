// The store's memory accounting and its structural self-check for tests.
#include <string>
#include <vector>

#include "editor/core/line_store_impl.h"

namespace zelkon::editor {

// Adds up the heap the store holds and, separately, recomputes its bookkeeping from the blocks to
// compare with the kept counters. The self-check walks groups, then blocks, and passes each block
// to the compact or the records check, which adds to a per-block byte sum and a tally of lines per
// pin. Store-wide counters, pin counts and the Fenwick index are compared only after every block
// has passed. The first mismatch ends the walk and comes back as text; an empty string means that
// none was found.
std::size_t LineStore::memoryUsage() const {
    const Impl& d = *impl_;
    std::size_t total = sizeof(Impl);
    total += d.arenaBytes;
    total += d.groups.capacity() * sizeof(Group);
    for (const auto& g : d.groups) {
        total += g.blocks.capacity() * sizeof(Block);
        for (const auto& b : g.blocks) {
            // A block without arrays of its own lies on the arena, which arenaBytes has already
            // counted whole.
            if (!b.own) continue;
            // Compact arrays are sized by cap, which ownArrays cuts down to the slots in use; a
            // records array has room for maxRecs however few lines it holds.
            total += b.compact() ? compactBytes(b.cap) : d.maxRecs * sizeof(Rec);
        }
    }
    total += d.fen.capacity() * sizeof(std::int64_t);
    total += d.ownedHeap;
    if (d.spare) total += d.maxRecs * sizeof(Rec);
    total += d.pins.capacity() * sizeof(std::unique_ptr<Pin>);
    // Shared buffers count whole: we keep them alive, alone or with their other owner.
    for (const auto& pin : d.pins) {
        total += sizeof(Pin) + pin->memory();
    }
    return total;
}

// A linear search by address; the result equals pins.size() when the pin is not in the list, so
// callers must test it before indexing.
std::size_t LineStore::Impl::pinIndex(const Pin* pin) const {
    std::size_t k = 0;
    while (k < pins.size() && pins[k].get() != pin) ++k;
    return k;
}

std::string LineStore::Impl::checkCompact(const Block& blk, const std::string& at,
                                          std::vector<std::int64_t>& pinned, std::int64_t& blockBytes) const {
    const std::size_t k = pinIndex(blk.pin);
    if (k == pins.size()) return "compact block without its pin at " + at;
    const std::string_view buf(pins[k]->base, pins[k]->size);
    pinned[k] += blk.size;
    // Dead slots make phys larger than size, never smaller. The upper bound applies only to blocks
    // owning their arrays, as nextCutBlock sets no cap for slices of the arena.
    if (blk.phys < blk.size || (blk.own && blk.phys > blk.cap)) return "slot count of " + at;
    // eraseIn trims dead slots from both ends, so they may remain only between live lines.
    if (blk.dead(0) || blk.dead(blk.phys - 1)) return "dead slot at an end of " + at;
    std::size_t live = 0;
    for (std::size_t p = 0; p < blk.phys; ++p) {
        // A slot runs to the start of the next one, and its gap is the line break at its end. With
        // offsets 0 and 7 and a gap of 2 the text is 5 bytes; a gap of 8 would make the length
        // negative. This is tested before the slot's text is taken.
        if (blk.off[p + 1] < blk.off[p] + (blk.meta[p] >> kGapShift) && !blk.dead(p))
            return "slot ends before it starts in " + at;
        if (blk.dead(p)) continue;
        ++live;
        if ((blk.meta[p] & kStateBits) > 2) return "bad state in " + at;
        const std::string_view t = blk.slotText(p);
        if (t.data() < buf.data() || t.data() + t.size() > buf.data() + buf.size())
            return "compact line outside its buffer in " + at;
        // Measured from the block's base to the end of the line, the same limit that continues()
        // applies when a line is appended.
        if (static_cast<std::size_t>(t.data() + t.size() - blk.base) > span)
            return "compact block wider than its span at " + at;
        blockBytes += static_cast<std::int64_t>(t.size());
    }
    if (live != blk.size) return "live slots of " + at;
    return {};
}

std::string LineStore::Impl::checkRecords(const Block& blk, const std::string& at,
                                          std::vector<std::int64_t>& pinned, std::int64_t& blockBytes) const {
    for (std::size_t j = 0; j < blk.size; ++j) {
        const Rec& r = blk.recs[j];
        blockBytes += static_cast<std::int64_t>(r.len());
        if (r.kind() == Kind::Shared) {
            const Pin* pin = findPin(r.ptr);
            if (pin == nullptr) return "shared line outside every buffer in " + at;
            // Only Shared records count towards a pin; writeRecords likewise reports the lines it
            // stores inline so that toRecords can take them off the pin.
            ++pinned[pinIndex(pin)];
            // The pin was found from the first byte alone, so the end of the line needs its own
            // test.
            if (r.ptr + r.len() > pin->base + pin->size) return "shared line outside its buffer in " + at;
        } else if (r.kind() == Kind::Inline && r.len() > kInlineMax) {
            return "inline line too long in " + at;
        } else if (r.kind() == Kind::Grown && r.len() > r.capacity()) {
            return "grown line longer than its room in " + at;
        }
    }
    return {};
}

std::string LineStore::checkInvariants() const {
    const Impl& d = *impl_;
    std::int64_t lines = 0;
    std::int64_t bytes = 0;
    std::size_t onArena = 0;
    std::size_t compact = 0;
    // One tally per pin, in the order of d.pins, filled in by both block checks.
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
            // This has to come before the block checks: checkCompact looks at slot phys - 1, which
            // needs at least one slot.
            if (blk.size == 0) return "empty " + at;
            if (blk.size > d.maxRecs) return "overfull " + at;
            // One small block is allowed, two side by side are not. With maxRecs 512, minRecs is
            // 128: sizes 100 and 90 fail, 100 and 130 pass. Neighbours across a group boundary are
            // not compared.
            if (b + 1 < grp.blocks.size() && blk.size < d.minRecs && grp.blocks[b + 1].size < d.minRecs)
                return "two small neighbours at " + at;
            std::int64_t blockBytes = 0;
            if (blk.compact()) {
                ++compact;
                if (!blk.own) ++onArena;
            }
            const std::string wrong = blk.compact() ? d.checkCompact(blk, at, pinned, blockBytes)
                                                    : d.checkRecords(blk, at, pinned, blockBytes);
            if (!wrong.empty()) return wrong;
            if (blockBytes != blk.bytes) return "byte count of " + at;
            // A negative count means the characters have not been counted. Otherwise the kept
            // value is cleared first, so that blockChars counts again instead of returning it.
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
    // A chunk still being filled by either packer holds one count beyond its lines: with 3 lines
    // in it, pin->lines is 4. A pin whose count is 0 should already have been dropped.
    for (std::size_t k = 0; k < d.pins.size(); ++k)
        if (pinned[k] + (d.pins[k].get() == d.written.chunk) + (d.pins[k].get() == d.moved.chunk) !=
                d.pins[k]->lines ||
            d.pins[k]->lines == 0)
            return "pin " + std::to_string(k) + " line count";
    if (compact != d.compactBlocks)
        return "compact blocks " + std::to_string(compact) + " != " + std::to_string(d.compactBlocks);
    // The arena exists exactly as long as some block lies on it, since the last block to leave
    // frees it.
    if (onArena != d.arenaBlocks || (onArena == 0) != d.arena.empty())
        return "arena blocks " + std::to_string(onArena) + " != " + std::to_string(d.arenaBlocks);
    // Entry 0 is unused because the tree is 1-based, hence one entry more than groups; an empty
    // store may have no entries at all.
    if (d.fen.size() != d.groups.size() + 1 && !(d.groups.empty() && d.fen.empty())) return "index size";
    for (std::size_t i = 1; i < d.fen.size(); ++i) {
        std::int64_t want = 0;
        // Entry i sums as many groups as its lowest set bit, ending at group i - 1. For i = 6 that
        // bit is 2, so groups 4 and 5 are added; for i = 8, groups 0 to 7.
        for (std::size_t k = i - (i & (~i + 1)); k < i; ++k) want += d.groups[k].lines;
        if (d.fen[i] != want) return "index entry " + std::to_string(i);
    }
    return {};
}

}  // namespace zelkon::editor
