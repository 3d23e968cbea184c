// Blocks of lines as storage: records arrays, compact blocks (spans of a shared buffer, one arena for a
// whole load), turning compact blocks into records, building blocks of many lines, and erasing inside a
// block.
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "editor/core/line_store_impl.h"
#include "editor/core/progress.h"

namespace zelkon::editor {

Rec* LineStore::Impl::newRecords() {
    void* p = std::malloc(maxRecs * sizeof(Rec));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<Rec*>(p);
}

Block LineStore::Impl::recordsBlock() {
    Block b;
    b.recs = newRecords();
    b.own.reset(b.recs);
    return b;
}

Block LineStore::Impl::compactBlock(Pin* pin) {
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

void LineStore::Impl::ensureSpare() {
    if (compactBlocks > 0 && !spare) spare.reset(newRecords());
}

void LineStore::Impl::refillSpare() noexcept {
    if (compactBlocks > 0 && !spare) spare.reset(std::malloc(maxRecs * sizeof(Rec)));
}

void LineStore::Impl::retireCompact(Block& b) noexcept {
    if (!b.own && --arenaBlocks == 0) freeArena();
    b.own.reset();
    b.off = nullptr;
    b.meta = nullptr;
    b.base = nullptr;
    b.pin = nullptr;
    b.phys = 0;
    b.cap = 0;
    if (--compactBlocks == 0) spare.reset();
}

std::size_t LineStore::Impl::writeRecords(const Block& b, Rec* out, std::int64_t& inlined) noexcept {
    std::size_t k = 0;
    // Lines of the loaded bytes stay views however short (but not empty), so that they keep their
    // place there.
    const bool inlineShort = b.pin->pages == nullptr;
    for (std::size_t p = 0; p < b.phys; ++p) {
        if (b.dead(p)) continue;
        const std::string_view t = b.slotText(p);
        Rec& r = out[k++];
        if (t.size() <= kInlineMax && (inlineShort || t.empty())) {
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

void LineStore::Impl::toRecords(Block& b, Rec* space) noexcept {
    std::int64_t inlined = 0;
    writeRecords(b, space, inlined);
    Pin* pin = b.pin;
    retireCompact(b);
    b.own.reset(space);
    b.recs = space;
    unref(pin, inlined);
}

void LineStore::Impl::makeRecords(Block& b) {
    if (b.compact()) toRecords(b, newRecords());
}

bool LineStore::Impl::tryRecords(Block& b) noexcept {
    void* p = std::malloc(maxRecs * sizeof(Rec));
    if (p == nullptr) p = spare.release();
    if (p == nullptr) return false;
    toRecords(b, static_cast<Rec*>(p));
    refillSpare();
    return true;
}

void LineStore::Impl::ownArrays(Block& b) {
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
    if (--arenaBlocks == 0) freeArena();
}

void LineStore::Impl::dropBlock(Block& b) noexcept {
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

void* LineStore::Impl::allocArena(std::size_t n) {
    arena.reserve(arena.size() + 1);  // the chunk cannot be lost to a failed push
    void* p = std::malloc(n);
    if (p == nullptr) throw std::bad_alloc();
    arena.emplace_back(p);
    arenaBytes += n;
    return p;
}

void LineStore::Impl::freeArena() noexcept {
    arena.clear();
    arenaBytes = 0;
}

void LineStore::Impl::releaseArenaIfMostlyUnused() noexcept {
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

bool LineStore::Impl::continues(const Block& b, std::string_view t) const {
    if (b.size == 0) return t.size() <= span;
    const char* end = b.base + b.off[b.size];
    return t.data() >= end && static_cast<std::size_t>(t.data() - end) <= kMaxGap &&
           static_cast<std::size_t>(t.data() + t.size() - b.base) <= span;
}

void LineStore::Impl::build(std::vector<Block>& fresh, Pin* pin, std::string_view t, ChangeState st) {
    if (t.size() > kLenMask) throw std::length_error("line too long");
    if (fresh.empty() || fresh.back().size == maxRecs) {
        growFor(fresh, 1);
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

void LineStore::Impl::nextCutBlock(detail::CompactCut& c, const char* data, std::size_t size,
                                   std::size_t hint, std::size_t pos) {
    if (c.blk != nullptr) closeCutBlock(c, data);
    const std::size_t perGroup = maxBlocks / 2;
    // Every block takes a slot of this many bytes on the arena: room for maxRecs offsets, one more for the
    // end, and maxRecs meta bytes, kept aligned for the next slot's offsets.
    const std::size_t stride = (compactBytes(maxRecs) + 7) & ~std::size_t{7};
    // Where the size is known, a block has room for no more lines than bytes are left: every line holds
    // at least one.
    const std::size_t cap = size > 0 ? std::min(maxRecs, size - pos) : maxRecs;
    if (c.room == c.roomEnd) {
        // A chunk for the rest of the bytes at the density of lines seen so far, with a little to spare,
        // and no smaller than a quarter of the blocks so far, so that even a file whose density changes
        // takes few chunks.
        std::size_t blocks = 1;
        if (c.lines > 0) {
            const std::size_t whole = size > 0 ? size : hint;
            const std::size_t rest = whole > pos ? whole - pos : 0;
            const double lines =
                static_cast<double>(c.lines) / static_cast<double>(pos) * static_cast<double>(rest) * 1.0625;
            blocks = std::max(static_cast<std::size_t>(lines / static_cast<double>(maxRecs)) + 1,
                              arenaBlocks / 4 + 1);
            if (size > 0) blocks = std::min(blocks, (size - pos + maxRecs - 1) / maxRecs);
        }
        const std::size_t bytes = blocks == 1 ? (compactBytes(cap) + 7) & ~std::size_t{7} : blocks * stride;
        c.room = static_cast<char*>(allocArena(bytes));
        c.roomEnd = c.room + bytes;
    }
    c.firsts.push_back(pos);
    if (groups.empty() || groups.back().blocks.size() == perGroup) {
        groups.emplace_back();
        groups.back().blocks.reserve(perGroup);
    }
    auto* o = reinterpret_cast<std::uint32_t*>(c.room);
    c.room = std::min(c.room + stride, c.roomEnd);
    Block& blk = groups.back().blocks.emplace_back();
    blk.off = o;
    blk.meta = reinterpret_cast<std::uint8_t*>(o + cap + 1);
    ++arenaBlocks;
    ++compactBlocks;
    c.blk = &blk;
    c.out = o;
    c.stop = o + cap;
    c.first = pos;
    c.lastEnd = pos;
}

void LineStore::Impl::closeCutBlock(detail::CompactCut& c, const char* data) {
    // The gaps are read back from the bytes while they are still in the cache: a line followed by another
    // ends one byte before it, or two where the byte before that is a line break too (line text holds
    // none).
    Block& blk = *c.blk;
    std::uint32_t* o = blk.off;
    const auto n = static_cast<std::size_t>(c.out - o);
    o[n] = static_cast<std::uint32_t>(c.lastEnd - c.first);
    const char* at = data + c.first;
    std::uint8_t* m = blk.meta;
    std::uint32_t gaps = 0;
    for (std::size_t p = 0; p + 1 < n; ++p) {
        // Without branches: CR LF and LF ends mix at random in real files.
        const std::uint32_t next = o[p + 1];
        const bool room = next - o[p] >= 2;
        const char ch = at[next - 1 - static_cast<std::uint32_t>(room)];
        const std::uint32_t gap = 1 + static_cast<std::uint32_t>(room & (ch == '\r' || ch == '\n'));
        m[p] = static_cast<std::uint8_t>(gap << kGapShift);
        gaps += gap;
    }
    m[n - 1] = 0;
    blk.size = static_cast<std::uint32_t>(n);
    blk.phys = static_cast<std::uint32_t>(n);
    blk.bytes = static_cast<std::int64_t>(o[n]) - gaps;
    groups.back().lines += static_cast<std::int64_t>(n);  // the block being filled is always the last
    c.lines += n;
    c.textBytes += blk.bytes;
    c.blk = nullptr;
}

void LineStore::Impl::finishCut(detail::CompactCut& c, Pin* pin) noexcept {
    const char* data = pin->base;
    if (c.blk != nullptr) closeCutBlock(c, data);
    std::size_t k = 0;
    for (Group& g : groups)
        for (Block& b : g.blocks) {
            b.base = data + c.firsts[k++];
            b.pin = pin;
        }
    pin->lines = static_cast<std::int64_t>(c.lines);
    total = static_cast<std::int64_t>(c.lines);
    bytes = c.textBytes;
}

void LineStore::Impl::assignCompact(Pin* pin, SplitRule rule) {
    const char* data = pin->base;
    const std::size_t size = pin->size;
    detail::CompactCut c;
    ProgressMeter progress(static_cast<std::int64_t>(size));
    detail::splitLines(data, size, rule, [&](std::size_t start, std::size_t len) {
        if (c.out == c.stop) progress.at(static_cast<std::int64_t>(start));
        cutLine(c, data, size, size, start, start + len);
    });
    finishCut(c, pin);
}

void LineStore::Impl::eraseIn(Block& blk, std::size_t k, std::size_t n) noexcept {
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

void LineStore::Impl::dropBuilt(std::vector<Block>& fresh, bool wasEmpty, Pin* pin) noexcept {
    for (Block& blk : fresh) {
        bytes += blk.bytes;  // dropBlock takes it off again
        dropBlock(blk);
    }
    if (wasEmpty) groups.clear();
    if (pin != nullptr) {
        --pin->lines;
        dropPinIfUnused(pin);
    }
}

}  // namespace zelkon::editor
