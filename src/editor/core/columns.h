// The one place that maps byte columns of a line to display cells.
//
// Positions in the document count bytes (column 1 is the first byte). The screen counts cells of the
// fixed-pitch font. A printable character takes one cell, an East Asian wide character two, a combining
// mark none (it is drawn on its base); a tab reaches to the next multiple of 8 cells; a byte that is not
// part of valid UTF-8, and every control character, is drawn as a two-cell hex box. Beyond a line's end
// every column is one cell (virtual space).
#pragma once

#include <cstdint>
#include <string_view>

namespace zelkon::editor {

inline constexpr int kTabWidth = 8;

struct Glyph {
    enum class Kind : std::uint8_t { Text, Tab, Hex, Combining };
    Kind kind = Kind::Text;
    int bytes = 1;        // length of the character in bytes (1 for an invalid byte)
    int cells = 1;        // display cells it takes at the given starting cell
    char32_t cp = 0;      // the code point (Text, Combining), or the byte value (Hex)
};

// The character that starts at byte offset `at` (0-based) of `line`, drawn starting at cell `cell`
// (0-based, needed for tab stops). `at` must be < line.size().
Glyph glyphAt(std::string_view line, std::size_t at, std::int64_t cell);

// Where the caret may stand: a character here is a base with the combining marks that follow it (a mark
// with no base before it is a character of its own).
// Offset of the first byte of the character that contains byte offset `at`; `at` itself when that byte
// starts a character or lies beyond the line.
std::size_t charStart(std::string_view line, std::size_t at);
// Offset just past the character that starts at `at`, its combining marks included (at + 1 beyond the
// line).
std::size_t charEnd(std::string_view line, std::size_t at);

// Display cell (0-based) at which byte offset `at` (0-based, may exceed the line) begins.
std::int64_t cellOfByte(std::string_view line, std::int64_t at);
// Byte offset (0-based) of the character drawn at display cell `cell`; beyond the end one byte per cell.
// A cell inside a wide glyph or a tab gives that glyph's start.
std::int64_t byteOfCell(std::string_view line, std::int64_t cell);

// Same as above, resuming from a known character boundary (fromByte, fromCell) for long lines.
std::int64_t cellOfByteFrom(std::string_view line, std::int64_t fromByte, std::int64_t fromCell,
                            std::int64_t at);
std::int64_t byteOfCellFrom(std::string_view line, std::int64_t fromByte, std::int64_t fromCell,
                            std::int64_t cell);

// Display width of the whole line in cells.
inline std::int64_t lineCells(std::string_view line) {
    return cellOfByte(line, static_cast<std::int64_t>(line.size()));
}

}  // namespace zelkon::editor
