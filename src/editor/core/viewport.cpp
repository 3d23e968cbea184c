/*
 * Keeps the scroll position within the document by clamping new top lines and left cells to limits
 * worked out from sizes the caller passes in.
 */
#include "editor/core/viewport.h"

#include <algorithm>

namespace zelkon::editor {

// 100 lines in 30 rows give 71; the floor of 1 keeps setTop's clamp bounds in order for short
// documents.
std::int64_t Viewport::maxTop(std::int64_t lineCount) const {
    return std::max<std::int64_t>(1, lineCount - rows_ + 1);
}

std::int64_t Viewport::maxLeft(std::int64_t maxCaretColumn) const {
    return std::max<std::int64_t>(0, maxCaretColumn - cells_);
}

void Viewport::resize(std::int64_t rows, std::int64_t cells, std::int64_t lineCount) {
    // With 0 rows, maxTop would lie one past the last line.
    rows_ = std::max<std::int64_t>(1, rows);
    cells_ = std::max<std::int64_t>(1, cells);
    setTop(top_, lineCount);
}

void Viewport::setTop(std::int64_t line, std::int64_t lineCount) {
    top_ = std::clamp<std::int64_t>(line, 1, maxTop(lineCount));
}

void Viewport::setLeft(std::int64_t cell, std::int64_t maxCaretColumn) {
    left_ = std::clamp<std::int64_t>(cell, 0, maxLeft(maxCaretColumn));
}

void Viewport::scrollLeft(std::int64_t by, std::int64_t maxCaretColumn) {
    left_ = std::clamp<std::int64_t>(left_ + by, 0, maxLeft(maxCaretColumn));
}

void Viewport::revealLine(std::int64_t line, std::int64_t lineCount) {
    if (line < top_) top_ = line;
    if (line >= top_ + rows_) top_ = line - rows_ + 1;
    setTop(top_, lineCount);
}

}  // namespace zelkon::editor
