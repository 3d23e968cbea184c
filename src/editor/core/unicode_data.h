// The two Unicode properties the editor needs, from tables of our own: display cells of a code point and
// its simple lower-case form.
//
// The tables (unicode_data.cpp) are generated from ICU by tools/gen_unicode_data.cpp and committed, so the
// core needs no Unicode library on any platform; tests/core/unicode_data_test.cpp checks every code point
// against ICU. Each table is a two-level lookup: the code point's block of kBlockSize code points picks one
// of the distinct blocks, and the code point's place in it the value. Identical blocks (unassigned planes,
// runs of letters without case) are stored once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelkon::editor::unicode {

inline constexpr int kBlockShift = 7;
inline constexpr std::size_t kBlockSize = std::size_t{1} << kBlockShift;
inline constexpr char32_t kCodePointEnd = 0x110000;

// The Unicode version of the tables, e.g. "15.0".
extern const char kVersion[];

// Cells: a byte per code point. Code points from kCellsEnd on take one cell.
extern const char32_t kCellsEnd;
extern const std::uint8_t kCellsIndex[];   // block number of each kBlockSize code points below kCellsEnd
extern const std::uint8_t kCellsBlocks[];  // kBlockSize bytes per block

// Lower case: a byte per code point choosing one of the distinct differences between a code point and its
// lower-case form. Code points from kLowerEnd on have no lower-case form of their own.
extern const char32_t kLowerEnd;
extern const std::uint8_t kLowerIndex[];   // block number of each kBlockSize code points below kLowerEnd
extern const std::uint8_t kLowerBlocks[];  // kBlockSize bytes per block
extern const std::int32_t kLowerDeltas[];  // lower-case form minus code point; kLowerDeltas[0] is 0

// Display cells of a code point in a fixed-pitch font: 0 for non-spacing and enclosing marks and format
// characters (drawn on or between their neighbours), 2 for East Asian Wide and Fullwidth characters, 1 for
// everything else, unassigned code points included.
inline int cells(char32_t cp) {
    if (cp >= kCellsEnd) return 1;
    const std::size_t block = kCellsIndex[cp >> kBlockShift];
    return kCellsBlocks[block * kBlockSize + (cp & (kBlockSize - 1))];
}

// The simple (one code point to one) lower-case form of cp, as Unicode's UnicodeData.txt gives it; cp
// itself when it has none. Values above U+10FFFF come back unchanged.
inline char32_t toLower(char32_t cp) {
    if (cp >= kLowerEnd) return cp;
    const std::size_t block = kLowerIndex[cp >> kBlockShift];
    return static_cast<char32_t>(static_cast<std::int32_t>(cp) +
                                 kLowerDeltas[kLowerBlocks[block * kBlockSize + (cp & (kBlockSize - 1))]]);
}

}  // namespace zelkon::editor::unicode
