// Line records and blocks of records: the storage units of LineStore. Internal to the core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "editor/core/types.h"

namespace zelkon::editor::detail {

inline constexpr int kStateShift = 48;
inline constexpr int kKindShift = 56;
inline constexpr std::uint64_t kLenMask = (std::uint64_t{1} << kStateShift) - 1;
inline constexpr std::size_t kInlineMax = 8;

enum class Kind : std::uint8_t {
    Span = 0,    // points into the adopted buffer
    Heap = 1,    // owns a malloc'd copy
    Inline = 2,  // bytes kept in the record itself
    Pinned = 3,  // points into a buffer the store shares with its other owner (an undo step)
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

// A run of consecutive lines. Its records are either its own array or a slice of the store's arena.
struct Block {
    std::unique_ptr<Rec[]> own;
    Rec* recs = nullptr;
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

}  // namespace zelkon::editor::detail
