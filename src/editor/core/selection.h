// Selection geometry and the multi-line text operations that commands share.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/core/editor_impl.h"

namespace zelkon::editor {

// Display cell (0-based) of a position, and the column (1-based) of the character drawn at a cell.
std::int64_t cellOf(const EditorState& d, Pos p);
std::int64_t colOfCell(const EditorState& d, std::int64_t line1, std::int64_t cell);
// Keeps a column within 1..maxCaretColumn and off the inner bytes of a UTF-8 character.
std::int64_t snapCol(const EditorState& d, std::int64_t line1, std::int64_t col);
Pos clampPos(const EditorState& d, Pos p);

struct SelBounds {
    Pos from, to;                          // ordered ends
    std::int64_t leftCell = 0, rightCell = 0;  // column selections: cells [leftCell, rightCell)
};
SelBounds selBounds(const EditorState& d);
// Bytes [first, second) of line1 inside the cells [left, right).
std::pair<std::size_t, std::size_t> columnBytes(const EditorState& d, std::int64_t line1, std::int64_t left,
                                                std::int64_t right);

std::string textBetween(const EditorState& d, Pos from, Pos to);
std::string selectionText(const EditorState& d);

// Lines of a text cut at CR LF, LF and CR; always at least one piece.
std::vector<std::string_view> splitPieces(std::string_view s);

// Removes the stored text from `from` up to `to` (columns beyond a line's end count as its end).
void deleteRange(EditorState& d, Pos from, Pos to);
// Inserts s (possibly several lines) at `at`, filling with spaces up to a column beyond the end; returns
// the position just after the inserted text.
Pos insertTextAt(EditorState& d, Pos at, std::string_view s);
// Removes the selected text (any shape) and leaves the caret where it began; false without a selection.
bool deleteSelection(EditorState& d);
// Inserts s at the caret as typed or pasted text, keeping blanks at the end of the line apart when
// trimAfter; moves the caret after it.
void typeAt(EditorState& d, std::string_view s, bool trimAfter);
bool isBlankText(std::string_view s);

}  // namespace zelkon::editor
