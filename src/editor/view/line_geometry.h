// Byte offsets of displayed lines to display cells and back, fast on very long lines.
//
// Short lines are measured directly. A long line that is the editor's stored text is measured with the
// marks the editor keeps across edits, so that scrolling, painting or typing far into a 100 MB line
// measures at most one stretch between two marks.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

namespace zelkon::editor {
class Editor;
}

namespace zelkon::view {

// One displayed line: its stored text, then the blanks the editor holds apart at its end (if any).
struct DisplayLine {
    std::int64_t number = 0;  // 1-based line number
    std::string_view text;
    std::string_view held;
    std::int64_t size() const { return static_cast<std::int64_t>(text.size() + held.size()); }
};

class LineGeometry {
  public:
    // Lines at least this long are measured with the editor's marks.
    static constexpr std::int64_t kLongLineBytes = 4096;

    // The editor whose lines are shown.
    void setSource(const editor::Editor* editor) { source_ = editor; }

    // Cell (0-based) where byte offset `at` (0-based, may lie beyond the line: one cell per byte) begins.
    std::int64_t cellOfByte(const DisplayLine& l, std::int64_t at) const;
    // Byte offset of the character drawn at `cell`; a cell inside a wide glyph or tab gives its start.
    std::int64_t byteOfCell(const DisplayLine& l, std::int64_t cell) const;
    // A character boundary (byte, cell) at or before `cell` within the stored text, to start drawing at.
    std::pair<std::int64_t, std::int64_t> boundaryBefore(const DisplayLine& l, std::int64_t cell) const;
    // Width of the stored text in cells.
    std::int64_t textCells(const DisplayLine& l) const;

  private:
    // The source editor when line l is long and its text is the stored line, else nullptr.
    const editor::Editor* sourceFor(const DisplayLine& l) const;

    const editor::Editor* source_ = nullptr;
};

}  // namespace zelkon::view
