// Helpers shared by the command implementations.
#pragma once

#include <string_view>

#include "editor/core/editor_impl.h"

namespace zelkon::editor {

// Runs a caret movement or scroll command; false when c is none of them.
bool runMove(const EditContext& c, Command cmd);
// Display width of a line's leading blanks.
std::int64_t indentCells(std::string_view t);
// Indentation of the nearest non-empty line at or above `line`.
std::int64_t autoIndentAbove(const Document& doc, std::int64_t line);
// Where Home puts the caret.
Pos homeTarget(const Document& doc, Pos p);

}  // namespace zelkon::editor
