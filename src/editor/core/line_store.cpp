// Block storage of the document's lines.
//
// Every line is a 16-byte record: a pointer (or up to 8 bytes of text kept inline) and a word holding the
// length (48 bits), the change state and where the bytes live. Records sit in blocks of at most
// `maxRecs`; a Fenwick tree over the block sizes finds the block of a line in O(log blocks), and a cursor
// remembers the last block found so that sequential reads cost O(1).
#include "editor/core/line_store.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "editor/core/line_store_split.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zelkon::editor {

namespace {

constexpr int kStateShift = 48;
constexpr int kKindShift = 56;
constexpr std::uint64_t kLenMask = (std::uint64_t{1} << kStateShift) - 1;
constexpr std::size_t kInlineMax = 8;

enum class Kind : std::uint8_t {
    Span = 0,    // points into the adopted buffer
    Heap = 1,    // owns a malloc'd copy
    Inline = 2,  // bytes kept in the record itself
};

struct Rec {
    union {
        const char* ptr;
        char inl[kInlineMax];
    };
    std::uint64_t meta;

    std::size_t len() const { return static_cast<std::size_t>(meta & kLenMask); }
    ChangeState state() const { return static_cast<ChangeState>((meta >> kStateShift) & 0xFF); }
    Kind kind() const { return static_cast<Kind>(meta >> kKindShift); }
    const char* data() const { return kind() == Kind::Inline ? inl : ptr; }
    std::string_view view() const { return {data(), len()}; }
    void setState(ChangeState s) {
        meta = (meta & ~(std::uint64_t{0xFF} << kStateShift)) |
               (static_cast<std::uint64_t>(s) << kStateShift);
    }
};
static_assert(sizeof(Rec) == 16);

std::uint64_t makeMeta(std::size_t len, ChangeState s, Kind k) {
    return static_cast<std::uint64_t>(len) | (static_cast<std::uint64_t>(s) << kStateShift) |
           (static_cast<std::uint64_t>(k) << kKindShift);
}

// Heap bytes an allocation of the owned line really takes.
std::size_t allocCost(const void* p, std::size_t requested) {
#if defined(__GLIBC__)
    (void)requested;
    return malloc_usable_size(const_cast<void*>(p)) + sizeof(std::size_t);
#else
    (void)p;
    return requested + 2 * sizeof(std::size_t);
#endif
}

struct Block {
    std::unique_ptr<Rec[]> own;  // null when the records are a slice of the store's arena
    Rec* recs;
    std::size_t size = 0;
    std::size_t cap = 0;

    explicit Block(std::size_t capacity)
        : own(std::make_unique_for_overwrite<Rec[]>(capacity)), recs(own.get()), cap(capacity) {}
    Block(Rec* slice, std::size_t capacity) : recs(slice), cap(capacity) {}
    Rec* begin() { return recs; }
    Rec* end() { return recs + size; }
    const Rec* begin() const { return recs; }
    const Rec* end() const { return recs + size; }
};

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

struct LineStore::Impl {
    std::size_t maxRecs;
    std::size_t minRecs;

    std::string buf;            // adopted bytes that Span records point into
    std::int64_t spanLines = 0;  // records still pointing into buf; at 0 buf is released

    // The records of the last assign() in one allocation; blocks made later own their records.
    std::unique_ptr<Rec, FreeDeleter> arena;
    std::size_t arenaBytes = 0;

    std::vector<std::unique_ptr<Block>> blocks;  // never holds an empty block
    std::vector<std::int64_t> fen;               // Fenwick tree of block sizes, 1-based

    std::int64_t total = 0;       // lines
    std::int64_t bytes = 0;       // sum of line lengths
    std::size_t ownedHeap = 0;    // heap bytes of Heap records

    // Last block found by locate(): its index and the index of its first line.
    mutable std::size_t curBlock = 0;
    mutable std::int64_t curStart = -1;

    explicit Impl(std::size_t blockRecords)
        : maxRecs(std::max<std::size_t>(blockRecords, 4)), minRecs(std::max<std::size_t>(maxRecs / 4, 1)) {}
    ~Impl() { releaseAll(); }

    void invalidateCursor() { curStart = -1; }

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
        ownedHeap += allocCost(p, text.size());
        r.ptr = p;
        r.meta = makeMeta(text.size(), s, Kind::Heap);
        return r;
    }

    // Gives back what a record holds; the record itself is left to the caller.
    void dropRec(const Rec& r) {
        if (r.kind() == Kind::Heap) {
            ownedHeap -= allocCost(r.ptr, r.len());
            std::free(const_cast<char*>(r.ptr));
        } else if (r.kind() == Kind::Span) {
            --spanLines;
        }
        bytes -= static_cast<std::int64_t>(r.len());
    }

    void releaseBufferIfUnused() {
        if (spanLines == 0 && buf.capacity() > 0) std::string().swap(buf);
    }

    void releaseAll() {
        for (auto& b : blocks)
            for (const Rec& r : *b)
                if (r.kind() == Kind::Heap) std::free(const_cast<char*>(r.ptr));
        std::vector<std::unique_ptr<Block>>().swap(blocks);
        std::vector<std::int64_t>().swap(fen);
        arena.reset();
        arenaBytes = 0;
        std::string().swap(buf);
        spanLines = 0;
        total = 0;
        bytes = 0;
        ownedHeap = 0;
        invalidateCursor();
    }

    // Room for n records in one go. Large arenas are aligned and advised to use huge pages, which saves
    // most of the page faults of filling them.
    Rec* allocArena(std::size_t n) {
        std::size_t size = n * sizeof(Rec);
        void* p = nullptr;
        if (size >= 2 * kHugePage) {
            size = (size + kHugePage - 1) & ~(kHugePage - 1);
            p = std::aligned_alloc(kHugePage, size);
#if defined(__linux__)
            if (p != nullptr) madvise(p, size, MADV_HUGEPAGE);
#endif
        } else {
            p = std::malloc(size);
        }
        if (p == nullptr) throw std::bad_alloc();
        arena.reset(static_cast<Rec*>(p));
        arenaBytes = size;
        return static_cast<Rec*>(p);
    }

    // --- block index ---------------------------------------------------------------------------

    void rebuildIndex() {
        const std::size_t n = blocks.size();
        fen.assign(n + 1, 0);
        for (std::size_t i = 1; i <= n; ++i) {
            fen[i] += static_cast<std::int64_t>(blocks[i - 1]->size);
            const std::size_t parent = i + (i & (~i + 1));
            if (parent <= n) fen[parent] += fen[i];
        }
        invalidateCursor();
    }

    void indexAdd(std::size_t block, std::int64_t delta) {
        for (std::size_t i = block + 1; i < fen.size(); i += i & (~i + 1)) fen[i] += delta;
        if (curStart >= 0 && curBlock > block) invalidateCursor();
    }

    // Block holding line i (0 <= i < total) and the index of that block's first line.
    std::pair<std::size_t, std::int64_t> locate(std::int64_t i) const {
        if (curStart >= 0) {
            if (i >= curStart && i < curStart + static_cast<std::int64_t>(blocks[curBlock]->size))
                return {curBlock, curStart};
            const std::int64_t next = curStart + static_cast<std::int64_t>(blocks[curBlock]->size);
            if (i >= next && curBlock + 1 < blocks.size() &&
                i < next + static_cast<std::int64_t>(blocks[curBlock + 1]->size)) {
                curBlock += 1;
                curStart = next;
                return {curBlock, curStart};
            }
        }
        const std::size_t n = blocks.size();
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
        curBlock = pos;
        curStart = i - rem;
        return {curBlock, curStart};
    }

    Rec& recAt(std::int64_t i) {
        auto [b, start] = locate(i);
        return blocks[b]->recs[static_cast<std::size_t>(i - start)];
    }
    const Rec& recAt(std::int64_t i) const {
        auto [b, start] = locate(i);
        return blocks[b]->recs[static_cast<std::size_t>(i - start)];
    }

    // Where a line inserted before index at (0 <= at <= total) goes: a block with room and the offset in
    // it. Splits a full block.
    std::pair<std::size_t, std::size_t> slotForInsert(std::int64_t at) {
        if (blocks.empty()) {
            blocks.push_back(std::make_unique<Block>(maxRecs));
            rebuildIndex();
            return {0, 0};
        }
        std::size_t b;
        std::size_t off;
        if (at == total) {
            b = blocks.size() - 1;
            off = blocks[b]->size;
        } else {
            auto [blk, start] = locate(at);
            b = blk;
            off = static_cast<std::size_t>(at - start);
        }
        if (blocks[b]->size < blocks[b]->cap) return {b, off};
        // Appending past the last full block: start a fresh one rather than leave a half-empty block.
        if (b + 1 == blocks.size() && off == blocks[b]->size) {
            blocks.push_back(std::make_unique<Block>(maxRecs));
            rebuildIndex();
            return {b + 1, 0};
        }
        if (blocks[b]->cap < maxRecs) {
            // The short last slice of the arena: move it into a full-size block rather than split it small.
            auto grown = std::make_unique<Block>(maxRecs);
            std::copy(blocks[b]->begin(), blocks[b]->end(), grown->begin());
            grown->size = blocks[b]->size;
            blocks[b] = std::move(grown);
            return {b, off};
        }
        splitBlock(b, blocks[b]->size / 2);
        if (off > blocks[b]->size) return {b + 1, off - blocks[b]->size};
        return {b, off};
    }

    // Moves the records from offset `at` on into a new block after b.
    void splitBlock(std::size_t b, std::size_t at) {
        Block& old = *blocks[b];
        auto fresh = std::make_unique<Block>(maxRecs);
        const std::size_t moved = old.size - at;
        std::copy(old.begin() + at, old.end(), fresh->begin());
        fresh->size = moved;
        old.size = at;
        blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(fresh));
        rebuildIndex();
    }

    // Joins neighbouring blocks around [lo, hi] where one of the two is below the merge size and both fit
    // in one block, so that no two small blocks stay side by side.
    void mergeRange(std::size_t lo, std::size_t hi) {
        bool joined = false;
        std::size_t b = lo > 0 ? lo - 1 : 0;
        while (b + 1 < blocks.size() && b <= hi + 1) {
            const std::size_t a = blocks[b]->size;
            const std::size_t c = blocks[b + 1]->size;
            if ((a < minRecs || c < minRecs) && a + c <= maxRecs) {
                joinBlocks(b);
                joined = true;
                if (hi > 0) --hi;
            } else {
                ++b;
            }
        }
        if (joined) rebuildIndex();
    }

    // Appends block b+1 to block b and removes it; the caller rebuilds the index.
    void joinBlocks(std::size_t b) {
        Block& left = *blocks[b];
        Block& right = *blocks[b + 1];
        if (left.cap < left.size + right.size) {
            auto grown = std::make_unique<Block>(maxRecs);
            std::copy(left.begin(), left.end(), grown->begin());
            grown->size = left.size;
            blocks[b] = std::move(grown);
        }
        Block& dst = *blocks[b];
        std::copy(right.begin(), right.end(), dst.end());
        dst.size += right.size;
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1);
        invalidateCursor();
    }

    // Drops the records [from, to) of block b; true if the block became empty.
    void cutRecords(Block& blk, std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) dropRec(blk.recs[k]);
        std::copy(blk.begin() + to, blk.end(), blk.begin() + from);
        blk.size -= to - from;
    }
};

LineStore::LineStore() : LineStore(kDefaultBlockRecords) {}
LineStore::LineStore(std::size_t blockRecords) : impl_(new Impl(blockRecords)) {}
LineStore::~LineStore() { delete impl_; }
LineStore::LineStore(LineStore&& o) noexcept : impl_(o.impl_) { o.impl_ = new Impl(impl_->maxRecs); }
LineStore& LineStore::operator=(LineStore&& o) noexcept {
    std::swap(impl_, o.impl_);
    return *this;
}

std::int64_t LineStore::count() const { return impl_->total; }
std::int64_t LineStore::byteCount() const { return impl_->bytes; }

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
    auto [b, off] = d.slotForInsert(at);
    const Rec r = d.makeRec(text, s);
    Block& blk = *d.blocks[b];
    std::copy_backward(blk.begin() + off, blk.end(), blk.end() + 1);
    blk.recs[off] = r;
    blk.size += 1;
    d.indexAdd(b, 1);
    d.total += 1;
    d.bytes += static_cast<std::int64_t>(text.size());
}

void LineStore::insertMany(std::int64_t at, const std::vector<std::string>& texts, ChangeState s) {
    Impl& d = *impl_;
    if (at < 0 || at > d.total || texts.empty()) return;
    if (texts.size() < d.maxRecs) {
        for (std::size_t k = 0; k < texts.size(); ++k) insert(at + static_cast<std::int64_t>(k), texts[k], s);
        return;
    }
    // Many lines: build whole blocks apart, then splice them in with one index rebuild.
    std::vector<std::unique_ptr<Block>> fresh;
    std::int64_t added = 0;
    try {
        for (const std::string& t : texts) {
            if (fresh.empty() || fresh.back()->size == d.maxRecs) fresh.push_back(std::make_unique<Block>(d.maxRecs));
            Block& blk = *fresh.back();
            blk.recs[blk.size] = d.makeRec(t, s);
            blk.size += 1;
            added += static_cast<std::int64_t>(t.size());
        }
    } catch (...) {
        for (auto& blk : fresh)
            for (const Rec& r : *blk) {
                d.bytes += static_cast<std::int64_t>(r.len());  // dropRec subtracts it
                d.dropRec(r);
            }
        throw;
    }
    std::size_t where = d.blocks.size();
    if (at < d.total) {
        auto [b, start] = d.locate(at);
        const std::size_t off = static_cast<std::size_t>(at - start);
        if (off > 0) {
            d.splitBlock(b, off);
            where = b + 1;
        } else {
            where = b;
        }
    }
    d.blocks.insert(d.blocks.begin() + static_cast<std::ptrdiff_t>(where), std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));
    d.total += static_cast<std::int64_t>(texts.size());
    d.bytes += added;
    d.rebuildIndex();
    // The far end first, so that a join there does not shift the near end's index.
    d.mergeRange(where + fresh.size(), where + fresh.size());
    d.mergeRange(where > 0 ? where - 1 : 0, where);
}

void LineStore::erase(std::int64_t at, std::int64_t n) {
    Impl& d = *impl_;
    if (at < 0 || at >= d.total || n <= 0) return;
    n = std::min(n, d.total - at);
    auto [b0, start0] = d.locate(at);
    const std::size_t off0 = static_cast<std::size_t>(at - start0);
    Block& first = *d.blocks[b0];
    if (off0 + static_cast<std::size_t>(n) <= first.size) {
        d.cutRecords(first, off0, off0 + static_cast<std::size_t>(n));
        d.total -= n;
        if (first.size == 0) {
            d.blocks.erase(d.blocks.begin() + static_cast<std::ptrdiff_t>(b0));
            d.rebuildIndex();
            d.mergeRange(b0, b0);
        } else {
            d.indexAdd(b0, -n);
            d.mergeRange(b0, b0);
        }
    } else {
        // The range runs over several blocks: cut the tail of the first, drop whole blocks, cut the head
        // of the last.
        const std::int64_t end = at + n;
        std::size_t b1 = b0;
        std::int64_t start1 = start0;
        std::size_t off1 = 0;
        if (end < d.total) {
            auto [blk, st] = d.locate(end);
            b1 = blk;
            start1 = st;
            off1 = static_cast<std::size_t>(end - start1);
        } else {
            b1 = d.blocks.size();
        }
        d.cutRecords(first, off0, first.size);
        for (std::size_t b = b0 + 1; b < b1; ++b) d.cutRecords(*d.blocks[b], 0, d.blocks[b]->size);
        if (b1 < d.blocks.size()) d.cutRecords(*d.blocks[b1], 0, off1);
        d.total -= n;
        const std::size_t lastGone = std::min(b1 + 1, d.blocks.size());
        d.blocks.erase(std::remove_if(d.blocks.begin() + static_cast<std::ptrdiff_t>(b0),
                                      d.blocks.begin() + static_cast<std::ptrdiff_t>(lastGone),
                                      [](const std::unique_ptr<Block>& blk) { return blk->size == 0; }),
                       d.blocks.begin() + static_cast<std::ptrdiff_t>(lastGone));
        d.rebuildIndex();
        d.mergeRange(b0, b0 + 1);
    }
    d.releaseBufferIfUnused();
}

void LineStore::clear() { impl_->releaseAll(); }

void LineStore::assign(std::string&& bytes, SplitRule rule) {
    Impl& d = *impl_;
    d.releaseAll();
    d.buf = std::move(bytes);
    const char* base = d.buf.data();
    const std::size_t lines = detail::countLines(base, d.buf.size(), rule);
    if (lines > 0) {
        std::int64_t sum = 0;
        try {
            Rec* recs = d.allocArena(lines);
            d.blocks.reserve((lines + d.maxRecs - 1) / d.maxRecs);
            for (std::size_t k = 0; k < lines; k += d.maxRecs)
                d.blocks.push_back(std::make_unique<Block>(recs + k, std::min(d.maxRecs, lines - k)));
            Rec* out = recs;
            detail::splitLines(base, d.buf.size(), rule, [&](std::size_t off, std::size_t len) {
                // A line too long for the record's length field is refused rather than truncated.
                if (len > kLenMask) throw std::length_error("line too long");
                out->ptr = base + off;
                out->meta = makeMeta(len, ChangeState::None, Kind::Span);
                ++out;
                sum += static_cast<std::int64_t>(len);
            });
            assert(out == recs + lines);
        } catch (...) {
            d.releaseAll();
            throw;
        }
        for (auto& b : d.blocks) b->size = b->cap;
        d.total = static_cast<std::int64_t>(lines);
        d.spanLines = d.total;
        d.bytes = sum;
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
    auto [b, start] = d.locate(first);
    std::int64_t i = first;
    std::size_t off = static_cast<std::size_t>(first - start);
    for (; i < last; ++b, off = 0) {
        const Block& blk = *d.blocks[b];
        const std::size_t stop = std::min(blk.size, off + static_cast<std::size_t>(last - i));
        for (std::size_t k = off; k < stop; ++k, ++i) {
            const Rec& r = blk.recs[k];
            fn(i, r.view(), r.state());
        }
    }
}

void LineStore::appendText(std::string& out, std::string_view terminator) const {
    const Impl& d = *impl_;
    out.reserve(out.size() + static_cast<std::size_t>(d.bytes) +
                static_cast<std::size_t>(d.total) * terminator.size());
    for (const auto& b : d.blocks) {
        for (const Rec& r : *b) {
            out.append(r.data(), r.len());
            out.append(terminator);
        }
    }
}

std::size_t LineStore::memoryUsage() const {
    const Impl& d = *impl_;
    std::size_t total = sizeof(Impl);
    if (d.buf.capacity() > std::string().capacity()) total += d.buf.capacity() + 1;
    total += d.blocks.capacity() * sizeof(std::unique_ptr<Block>);
    for (const auto& b : d.blocks) total += sizeof(Block) + (b->own ? b->cap * sizeof(Rec) : 0);
    total += d.arenaBytes;
    total += d.fen.capacity() * sizeof(std::int64_t);
    total += d.ownedHeap;
    return total;
}

std::string LineStore::checkInvariants() const {
    const Impl& d = *impl_;
    std::int64_t lines = 0;
    std::int64_t bytes = 0;
    std::int64_t spans = 0;
    for (std::size_t b = 0; b < d.blocks.size(); ++b) {
        const Block& blk = *d.blocks[b];
        if (blk.size == 0) return "empty block " + std::to_string(b);
        if (blk.size > blk.cap || blk.cap > d.maxRecs) return "overfull block " + std::to_string(b);
        for (const Rec& r : blk) {
            bytes += static_cast<std::int64_t>(r.len());
            if (r.kind() == Kind::Span) {
                ++spans;
                if (r.ptr < d.buf.data() || r.ptr + r.len() > d.buf.data() + d.buf.size())
                    return "span outside the buffer in block " + std::to_string(b);
            } else if (r.kind() == Kind::Inline && r.len() > kInlineMax) {
                return "inline line too long";
            }
        }
        lines += static_cast<std::int64_t>(blk.size);
    }
    if (lines != d.total) return "line count " + std::to_string(lines) + " != " + std::to_string(d.total);
    if (bytes != d.bytes) return "byte count " + std::to_string(bytes) + " != " + std::to_string(d.bytes);
    if (spans != d.spanLines) return "span count " + std::to_string(spans) + " != " + std::to_string(d.spanLines);
    if (d.fen.size() != d.blocks.size() + 1) return "index size";
    for (std::size_t i = 1; i < d.fen.size(); ++i) {
        std::int64_t want = 0;
        for (std::size_t k = i - (i & (~i + 1)); k < i; ++k) want += static_cast<std::int64_t>(d.blocks[k]->size);
        if (d.fen[i] != want) return "index entry " + std::to_string(i);
    }
    // Neighbours that both sit below the merge size should have been joined.
    for (std::size_t b = 0; b + 1 < d.blocks.size(); ++b) {
        if (d.blocks[b]->size < d.minRecs && d.blocks[b + 1]->size < d.minRecs)
            return "two small neighbours at block " + std::to_string(b) + " of " + std::to_string(d.blocks.size()) +
                   " (" + std::to_string(d.blocks[b]->size) + ", " + std::to_string(d.blocks[b + 1]->size) + ")";
    }
    return {};
}

}  // namespace zelkon::editor
