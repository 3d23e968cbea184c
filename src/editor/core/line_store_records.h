// Line records, shared buffers and blocks of lines: the storage units of LineStore. Internal to the core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "editor/core/types.h"
#include "system/memory.h"

namespace zelkon::editor::detail {

inline constexpr int kStateShift = 48;
inline constexpr int kKindShift = 56;
inline constexpr std::uint64_t kLenMask = (std::uint64_t{1} << kStateShift) - 1;
inline constexpr std::size_t kInlineMax = 8;

enum class Kind : std::uint8_t {
    Shared = 0,  // points into a buffer the store shares (the loaded bytes, an undo step's bytes)
    Heap = 1,    // owns a malloc'd copy
    Inline = 2,  // bytes kept in the record itself
    Grown = 3,   // owns a malloc'd block with room to grow in place: a GrownHead, then the bytes
};

// The start of a Grown line's allocation: how many bytes of line it has room for. The record points just
// past it, at the line's bytes.
struct GrownHead {
    std::size_t capacity;
};

// One line in 16 bytes: where its bytes are, and a word with the length (48 bits), the change state and
// the kind.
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
    // The allocation of a Grown line, and its room for line bytes.
    GrownHead* head() const { return reinterpret_cast<GrownHead*>(const_cast<char*>(ptr)) - 1; }
    std::size_t capacity() const { return head()->capacity; }
    std::string_view view() const { return {data(), len()}; }
    void setState(ChangeState s) {
        meta =
            (meta & ~(std::uint64_t{0xFF} << kStateShift)) | (static_cast<std::uint64_t>(s) << kStateShift);
    }
};
static_assert(sizeof(Rec) == 16);

inline std::uint64_t makeMeta(std::size_t len, ChangeState s, Kind k) {
    return static_cast<std::uint64_t>(len) | (static_cast<std::uint64_t>(s) << kStateShift) |
           (static_cast<std::uint64_t>(k) << kKindShift);
}

// A buffer whose bytes lines refer to without owning them, with how many lines do; it goes when the last
// of them does. The loaded bytes are a page buffer, whose pages no line reads can go back to the system.
struct Pin {
    std::shared_ptr<const void> owner;  // keeps the bytes alive
    const char* base = nullptr;
    std::size_t size = 0;
    std::size_t held = 0;              // bytes the buffer takes (for a page buffer, see pages)
    sys::PageBuffer* pages = nullptr;  // the page buffer holding the bytes, if they are in one
    // A chunk of lines moved off the pages of this buffer: each line is preceded by its offset there
    // (8 bytes), so that it can go back once its pages are read again.
    sys::PageBuffer* movedFrom = nullptr;
    // A chunk of lines written by a whole-document command: each line's bytes are its own.
    bool packed = false;
    std::int64_t lines = 0;

    // Strictly inside: buffers may lie back to back, and no view is empty.
    bool holds(const char* p) const { return p >= base && p < base + size; }
    std::size_t memory() const { return pages != nullptr ? pages->residentBytes() : held; }
};

// The chunk that packed lines are being written into, and how much of it they fill.
struct Packer {
    Pin* chunk = nullptr;
    std::size_t used = 0;
    std::size_t next = std::size_t{64} << 10;  // bytes of the next chunk
};

// The compact form keeps per line one byte beside its offset: the change state (bits 0-1), a dead bit
// and the gap (bits 3-7) between the line's end and the next slot's offset.
inline constexpr std::uint8_t kStateBits = 3;
inline constexpr std::uint8_t kDeadBit = 4;
inline constexpr int kGapShift = 3;
inline constexpr std::size_t kMaxGap = 31;

// Widest byte range one compact block may cover, counted from its first line: offsets are 32 bits.
inline constexpr std::size_t kCompactSpan = UINT32_MAX;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// A block's byte count, with its character count beside it. Every change of a block's lines goes through
// the byte count (by 0 bytes when a line keeps its length), and each such change forgets the character
// count, which is counted again from the lines when next asked.
class BlockBytes {
  public:
    operator std::int64_t() const { return bytes_; }
    BlockBytes& operator=(std::int64_t b) {
        bytes_ = b;
        chars = -1;
        return *this;
    }
    BlockBytes& operator+=(std::int64_t d) { return *this = bytes_ + d; }
    BlockBytes& operator-=(std::int64_t d) { return *this = bytes_ - d; }

    mutable std::int64_t chars = -1;  // -1: not counted since the last change

  private:
    std::int64_t bytes_ = 0;
};

// A run of consecutive lines in one of two forms.
//
// Records: `recs` holds `size` records in an array of the store's block capacity.
// Compact, for lines that were never edited: the lines are spans of one shared buffer, all in order
// behind `base`. Slot p starts at base + off[p] and ends gap bytes before off[p + 1] (off has phys + 1
// entries, the last one is where the last slot's line ends). A slot whose line was erased while no
// memory was left to rewrite the block stays as a dead slot, so that its neighbours keep their offsets;
// first and last slots are never dead.
struct Block {
    std::unique_ptr<void, FreeDeleter> own;  // the arrays below, unless they are a slice of the arena
    Rec* recs = nullptr;
    std::uint32_t* off = nullptr;
    std::uint8_t* meta = nullptr;
    const char* base = nullptr;
    Pin* pin = nullptr;
    std::uint32_t size = 0;  // lines
    std::uint32_t phys = 0;  // compact slots, dead ones included
    std::uint32_t cap = 0;   // slots of an own compact allocation
    BlockBytes bytes;        // sum of the lengths of the block's lines, and their characters

    bool compact() const { return off != nullptr; }
    bool dead(std::size_t p) const { return (meta[p] & kDeadBit) != 0; }
    std::string_view slotText(std::size_t p) const {
        const std::uint32_t a = off[p];
        return {base + a, off[p + 1] - a - static_cast<std::uint32_t>(meta[p] >> kGapShift)};
    }
    ChangeState slotState(std::size_t p) const { return static_cast<ChangeState>(meta[p] & kStateBits); }
    // The slot of line k of a compact block.
    std::size_t slotOf(std::size_t k) const {
        if (phys == size) return k;
        std::size_t p = 0;
        for (;; ++p)
            if (!dead(p) && k-- == 0) break;
        return p;
    }
    std::string_view text(std::size_t k) const { return compact() ? slotText(slotOf(k)) : recs[k].view(); }
    ChangeState state(std::size_t k) const { return compact() ? slotState(slotOf(k)) : recs[k].state(); }
};

// Bytes of a compact allocation of n slots: n + 1 offsets, then n bytes of meta.
inline std::size_t compactBytes(std::size_t n) {
    return (n + 1) * sizeof(std::uint32_t) + n;
}

// Writes line cur with bytes [offset, offset + len) replaced by text to out.
inline void writeReplaced(char* out, std::string_view cur, std::size_t offset, std::size_t len,
                          std::string_view text) {
    std::memcpy(out, cur.data(), offset);
    if (!text.empty()) std::memcpy(out + offset, text.data(), text.size());
    const std::size_t tail = cur.size() - offset - len;
    if (tail > 0) std::memcpy(out + offset + text.size(), cur.data() + offset + len, tail);
}

}  // namespace zelkon::editor::detail
