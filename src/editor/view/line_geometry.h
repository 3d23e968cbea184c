// Byte offsets of displayed lines to display cells and back, fast on very long lines.
//
// Short lines are measured directly. For a long line the cache keeps character boundaries (byte, cell)
// about every few KiB, found lazily as far as they are needed, so that scrolling or painting far into
// a 100 MB line measures at most one stretch between two checkpoints per frame.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelkon::editor {
class Editor;
}

namespace zelkon::view {

// One displayed line: its stored text, then the blanks the editor holds apart at its end (if any).
struct DisplayLine {
    std::int64_t number = 0;  // 1-based line number, the cache key
    std::string_view text;
    std::string_view held;
    std::int64_t size() const { return static_cast<std::int64_t>(text.size() + held.size()); }
};

class LineGeometry {
  public:
    static constexpr std::int64_t kCheckpointBytes = 4096;

    // The editor whose lines are shown: a long line that is its stored text is measured with the marks the
    // editor keeps across edits, so that a key pressed far into a line of 50 MB costs no new measure of it.
    void setSource(const editor::Editor* editor) { source_ = editor; }

    void invalidateAll() { cache_.clear(); }
    void invalidateFrom(std::int64_t line);  // this line and every later one (lines inserted/deleted)
    void invalidate(std::int64_t first, std::int64_t last);

    // Cell (0-based) where byte offset `at` (0-based, may lie beyond the line: one cell per byte) begins.
    std::int64_t cellOfByte(const DisplayLine& l, std::int64_t at);
    // Byte offset of the character drawn at `cell`; a cell inside a wide glyph or tab gives its start.
    std::int64_t byteOfCell(const DisplayLine& l, std::int64_t cell);
    // A character boundary (byte, cell) at or before `cell` within the stored text, to start drawing at.
    std::pair<std::int64_t, std::int64_t> boundaryBefore(const DisplayLine& l, std::int64_t cell);
    // Width of the stored text in cells.
    std::int64_t textCells(const DisplayLine& l);

    std::size_t cachedLines() const { return cache_.size(); }

  private:
    struct Checkpoints {
        const char* data = nullptr;
        std::size_t size = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> points;  // (byte, cell), ascending
        bool complete = false;
    };
    Checkpoints& checkpointsFor(const DisplayLine& l);
    void extend(Checkpoints& c, std::string_view text);
    // Nearest checkpoint at or before byte `at` / cell `cell`, extending the list as far as needed.
    std::pair<std::int64_t, std::int64_t> byByte(const DisplayLine& l, std::int64_t at);
    std::pair<std::int64_t, std::int64_t> byCell(const DisplayLine& l, std::int64_t cell);

    // The source editor when line l's text is its stored line, else nullptr.
    const editor::Editor* sourceFor(const DisplayLine& l) const;

    std::unordered_map<std::int64_t, Checkpoints> cache_;
    const editor::Editor* source_ = nullptr;
};

}  // namespace zelkon::view
