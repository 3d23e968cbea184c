// The part of the document the view shows: top line, left cell, and how many rows and cells fit.
#pragma once

#include <algorithm>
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
    // The left cell, clamped to [0, maxLeft].
    void setLeft(std::int64_t cell, std::int64_t maxCaretColumn);
    // Scrolls sideways by `by` cells within [0, maxLeft].
    void scrollLeft(std::int64_t by, std::int64_t maxCaretColumn);
    // Scrolls the least that shows the caret's line and cell, the left cell within [0, maxLeft].
    // maxCaretColumn() is asked only when the view moves right, since it may have to measure the document.
    template <class MaxCaretColumn>
    void reveal(std::int64_t line, std::int64_t cell, std::int64_t lineCount,
                MaxCaretColumn&& maxCaretColumn) {
        revealLine(line, lineCount);
        if (cell < left_)
            left_ = std::max<std::int64_t>(0, cell);
        else if (cell >= left_ + cells_)
            left_ = std::clamp<std::int64_t>(cell - cells_ + 1, 0, maxLeft(maxCaretColumn()));
    }
    void reset() {
        top_ = 1;
        left_ = 0;
    }

  private:
    void revealLine(std::int64_t line, std::int64_t lineCount);

    std::int64_t top_ = 1;
    std::int64_t left_ = 0;
    std::int64_t rows_ = 1;
    std::int64_t cells_ = 80;
};

}  // namespace zelkon::editor
