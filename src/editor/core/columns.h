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
#include <vector>

namespace zelkon::editor {

inline constexpr int kTabWidth = 8;

struct Glyph {
    enum class Kind : std::uint8_t { Text, Tab, Hex, Combining };
    Kind kind = Kind::Text;
    int bytes = 1;    // length of the character in bytes (1 for an invalid byte)
    int cells = 1;    // display cells it takes at the given starting cell
    char32_t cp = 0;  // the code point (Text, Combining), or the byte value (Hex)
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

// A character boundary of a line: the byte offset where a character starts (or the line's end) and the
// display cell it starts at.
struct CellMark {
    std::int64_t byte = 0;
    std::int64_t cell = 0;
    friend bool operator==(const CellMark&, const CellMark&) = default;
};

// From the boundary `from`, over whole characters as long as the next one ends at a byte <= maxByte and a
// cell <= maxCell: the last boundary reached.
CellMark advanceCells(std::string_view line, CellMark from, std::int64_t maxByte, std::int64_t maxCell);

// Character boundaries of one long line about every kStride bytes, found lazily as far as they are asked
// for, so that mapping a column far into a line of 100 MB measures at most one stretch between two marks;
// finer marks (every kFine bytes) within the stretch last asked about and the boundary the last query
// ended at make the queries that follow nearby (a caret moving, typing at the end) measure only a few
// bytes. When the line changes, only the marks right of the change are dropped (changedFrom): an edit
// at the end of the line keeps every mark left of it. The marks belong to the text the caller passes;
// the caller tells of every change of it.
class CellMarks {
  public:
    static constexpr std::int64_t kStride = 4096;
    static constexpr std::int64_t kFine = 64;

    CellMarks() = default;

    std::int64_t cellOfByte(std::string_view line, std::int64_t at);
    std::int64_t byteOfCell(std::string_view line, std::int64_t cell);
    // Width of the line in cells.
    std::int64_t width(std::string_view line);
    // A boundary at or before `cell`, near it.
    CellMark boundaryBefore(std::string_view line, std::int64_t cell);

    // The nearest known boundary that stays valid when the line's first `samePrefix` bytes stay as they
    // are (a character reads at most 3 bytes past its start to decide its length): where measuring the
    // changed line may start.
    CellMark startFor(std::size_t samePrefix) const;
    // The same, given the changed text: when the nearest boundary lies far back, fine marks are laid from
    // it over the unchanged bytes.
    CellMark startFor(std::string_view text, std::size_t samePrefix);
    // The line changed from byte `offset` on. `newWidth` (>= 0) is the new text's width when the caller
    // measured it, `tip` a boundary of the new text near the change to measure from next time.
    void changedFrom(std::size_t offset, std::int64_t newWidth = -1, CellMark tip = {}) noexcept;

  private:
    // Marks up to byte maxByte or cell maxCell, whichever comes first.
    void extend(std::string_view line, std::int64_t maxByte, std::int64_t maxCell);
    // Appends a mark; a mark closer than half a stride to the one before it replaces the last one, so
    // that marks left behind by a caret moving along the line stay few.
    void push(CellMark m) noexcept;
    // The last boundary at or before byte `at` (cell `cell`), found from the nearest mark or from the
    // boundary the last query ended at, whichever is nearer: a caret stepping along the line measures
    // only its steps.
    CellMark byByte(std::string_view line, std::int64_t at);
    CellMark byCell(std::string_view line, std::int64_t cell);

    // Fine marks every kFine bytes from `from`, up to byte maxByte or cell maxCell (at most a stride).
    void refine(std::string_view line, CellMark from, std::int64_t maxByte, std::int64_t maxCell) noexcept;

    std::vector<CellMark> marks_{CellMark{}};  // ascending; the first one is (0, 0)
    std::vector<CellMark> fine_;               // ascending, kFine bytes apart, within one stretch of marks_
    CellMark hint_;                            // where the last query ended
    std::int64_t width_ = -1;                  // -1 until measured
};

}  // namespace zelkon::editor
