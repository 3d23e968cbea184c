// Selections (normal, column, line), and the multi-line edits that commands share.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "editor/core/edit_context.h"
#include "editor/core/position.h"

namespace zelkon::editor {

struct SelBounds {
    Pos from, to;                              // ordered ends
    std::int64_t leftCell = 0, rightCell = 0;  // column selections: cells [leftCell, rightCell)
};
SelBounds selBounds(const Document& doc, const Cursor& cur);
// Bytes [first, second) of a line inside the cells [left, right).
std::pair<std::size_t, std::size_t> columnBytes(const Document& doc, std::int64_t line, std::int64_t left,
                                                std::int64_t right);

std::string textBetween(const Document& doc, Pos from, Pos to);
std::string selectionText(const Document& doc, const Cursor& cur);

// Removes the stored text from `from` up to `to` (columns beyond a line's end count as its end).
void deleteRange(Document& doc, Pos from, Pos to);
// Inserts s (possibly several lines) at `at`, filling with spaces up to a column beyond the end; returns
// the position just after the inserted text.
Pos insertTextAt(Document& doc, Pos at, std::string_view s);
// Removes the selected text (any shape) and leaves the caret where it began; false without a selection.
bool deleteSelection(const EditContext& c);
// Inserts s at the caret as typed or pasted text, keeping blanks at the end of the line apart when
// trimAfter; moves the caret after it.
void typeAt(const EditContext& c, std::string_view s, bool trimAfter);
// Moves the blanks the stored text of `line` ends in out of it: held at the caret's line, else dropped.
void trimLine(const EditContext& c, std::int64_t line);

}  // namespace zelkon::editor
