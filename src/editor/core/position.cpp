// Position geometry on a document: the cell of a position, the column of a cell, positions kept on
// character starts and inside the document.
#include "editor/core/position.h"

#include <algorithm>

#include "editor/core/text.h"

namespace zelkon::editor {

std::int64_t cellOf(const Document& doc, Pos p) {
    return doc.cellOfByte(p.line, p.col - 1);
}

std::int64_t colOfCell(const Document& doc, std::int64_t line, std::int64_t cell) {
    return doc.byteOfCell(line, std::max<std::int64_t>(0, cell)) + 1;
}

std::int64_t snapCol(const Document& doc, std::int64_t line, std::int64_t col) {
    std::string_view t = doc.text(line);
    const auto len = static_cast<std::int64_t>(t.size());
    col = std::max<std::int64_t>(col, 1);
    if (col - 1 < len) return static_cast<std::int64_t>(charStart(t, static_cast<std::size_t>(col - 1))) + 1;
    // Beyond the end every column is one cell; the farthest cell is the one before maxCaretColumn.
    const std::int64_t room = std::max<std::int64_t>(0, doc.maxCaretColumn() - 1 - doc.cells(line));
    return std::min(col, len + 1 + room);
}

Pos clampPos(const Document& doc, Pos p) {
    p.line = std::clamp<std::int64_t>(p.line, 1, std::max<std::int64_t>(1, doc.count()));
    p.col = snapCol(doc, p.line, p.col);
    return p;
}

}  // namespace zelkon::editor
