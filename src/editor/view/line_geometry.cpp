/*
 * Converts between bytes and cells in two ways: through the editor's marks when sourceFor accepts
 * the line, by measuring the text directly when it does not. Held blanks follow the stored text
 * and are measured from the cell where it ends.
 */
#include "editor/view/line_geometry.h"

#include "editor/core/columns.h"
#include "editor/core/editor.h"

namespace zelkon::view {

const editor::Editor* LineGeometry::sourceFor(const DisplayLine& l) const {
    if (static_cast<std::int64_t>(l.text.size()) < kLongLineBytes) return nullptr;
    if (!source_ || l.number < 1 || l.number > source_->lineCount()) return nullptr;
    const std::string_view t = source_->lineText(l.number);
    // Compares address and length, not content, so the test costs the same for any line; a copy of
    // the text is measured directly.
    return t.data() == l.text.data() && t.size() == l.text.size() ? source_ : nullptr;
}

std::int64_t LineGeometry::textCells(const DisplayLine& l) const {
    if (const editor::Editor* ed = sourceFor(l)) return ed->textCells(l.number);
    return editor::lineCells(l.text);
}

std::int64_t LineGeometry::cellOfByte(const DisplayLine& l, std::int64_t at) const {
    const auto n = static_cast<std::int64_t>(l.text.size());
    // With 10 one-cell characters stored and 3 blanks held, at = 12 is measured as offset 2 in
    // held, starting from cell 10.
    if (at > n) return editor::cellOfByteFrom(l.held, 0, textCells(l), at - n);
    if (const editor::Editor* ed = sourceFor(l)) return ed->cellOfByte(l.number, at);
    return editor::cellOfByte(l.text, at);
}

std::int64_t LineGeometry::byteOfCell(const DisplayLine& l, std::int64_t cell) const {
    const auto n = static_cast<std::int64_t>(l.text.size());
    if (!l.held.empty()) {
        const std::int64_t base = textCells(l);
        if (cell >= base) return n + editor::byteOfCellFrom(l.held, 0, base, cell);
    }
    if (const editor::Editor* ed = sourceFor(l)) return ed->byteOfCell(l.number, cell);
    return editor::byteOfCell(l.text, cell);
}

std::pair<std::int64_t, std::int64_t> LineGeometry::boundaryBefore(const DisplayLine& l,
                                                                   std::int64_t cell) const {
    if (const editor::Editor* ed = sourceFor(l)) return ed->boundaryBefore(l.number, cell);
    // The line start is a boundary at or before every cell; the caller then walks forward from
    // there.
    return {0, 0};
}

}  // namespace zelkon::view
