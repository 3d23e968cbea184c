// Position geometry on a document: cells of positions, columns of cells, and positions kept valid.
#pragma once

#include <cstdint>

#include "editor/core/document.h"
#include "editor/core/types.h"

namespace zelkon::editor {

// Display cell (0-based) of a position, and the column (1-based) of the character drawn at a cell.
std::int64_t cellOf(const Document& doc, Pos p);
std::int64_t colOfCell(const Document& doc, std::int64_t line, std::int64_t cell);
// Keeps a column off the inner bytes of a UTF-8 character and, beyond the line's end, at a display cell
// below maxCaretColumn.
std::int64_t snapCol(const Document& doc, std::int64_t line, std::int64_t col);
Pos clampPos(const Document& doc, Pos p);

}  // namespace zelkon::editor
