// The part of the document the view shows: top line, left cell, and how many rows and cells fit.
#pragma once

#include <cstdint>

namespace zelkon::editor {

class Viewport {
  public:
    std::int64_t top() const { return top_; }    // 1-based
    std::int64_t left() const { return left_; }  // 0-based first display cell shown
    std::int64_t rows() const { return rows_; }  // fully visible rows
    std::int64_t cells() const { return cells_; }

    // The farthest top line: the view never scrolls past the last line.
    std::int64_t maxTop(std::int64_t lineCount) const;
    // The farthest left cell: the farthest caret column still fills the view.
    std::int64_t maxLeft(std::int64_t maxCaretColumn) const;

    void resize(std::int64_t rows, std::int64_t cells, std::int64_t lineCount);
    void setTop(std::int64_t line, std::int64_t lineCount);  // clamped to [1, maxTop]
    void setLeft(std::int64_t cell);                         // at least 0
    // Scrolls sideways by `by` cells within [0, maxLeft].
    void scrollLeft(std::int64_t by, std::int64_t maxCaretColumn);
    // Scrolls the least that shows the caret's line and cell.
    void reveal(std::int64_t line, std::int64_t cell, std::int64_t lineCount);
    void reset() {
        top_ = 1;
        left_ = 0;
    }

  private:
    std::int64_t top_ = 1;
    std::int64_t left_ = 0;
    std::int64_t rows_ = 1;
    std::int64_t cells_ = 80;
};

}  // namespace zelkon::editor
