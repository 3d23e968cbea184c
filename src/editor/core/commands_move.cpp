// Caret movement: one move function taking a movement and a selection kind.
#include "editor/core/command_helpers.h"

#include <algorithm>

#include "editor/core/columns.h"
#include "editor/core/selection.h"
#include "editor/core/text.h"

namespace zelkon::editor {

namespace {

using text::CharClass;
using text::charClassAt;

// clang-format off
enum class Movement : std::uint8_t {
    Up, Down, Left, Right, WordLeft, WordRight, PageUp, PageDown, PageTop, PageBottom,
    LineStart, LineEnd, EditorTop, EditorBottom,
};
// clang-format on
enum class SelKind : std::uint8_t { None, Extend, Column };

// A movement command split into where the caret goes and what happens to the selection, so that
// target() can ignore the selection and runMove can handle it in one place.
struct MoveKind {
    Movement m;
    SelKind k;
};

// nullopt tells runMove that the command is no caret movement. Word movements have no column
// variant.
std::optional<MoveKind> moveKindOf(Command c) {
    using M = Movement;
    using K = SelKind;
    // clang-format off
    switch (c) {
        case Command::ecUp: return MoveKind{M::Up, K::None};
        case Command::ecSelUp: return MoveKind{M::Up, K::Extend};
        case Command::ecColSelUp: return MoveKind{M::Up, K::Column};
        case Command::ecDown: return MoveKind{M::Down, K::None};
        case Command::ecSelDown: return MoveKind{M::Down, K::Extend};
        case Command::ecColSelDown: return MoveKind{M::Down, K::Column};
        case Command::ecLeft: return MoveKind{M::Left, K::None};
        case Command::ecSelLeft: return MoveKind{M::Left, K::Extend};
        case Command::ecColSelLeft: return MoveKind{M::Left, K::Column};
        case Command::ecRight: return MoveKind{M::Right, K::None};
        case Command::ecSelRight: return MoveKind{M::Right, K::Extend};
        case Command::ecColSelRight: return MoveKind{M::Right, K::Column};
        case Command::ecWordLeft: return MoveKind{M::WordLeft, K::None};
        case Command::ecSelWordLeft: return MoveKind{M::WordLeft, K::Extend};
        case Command::ecWordRight: return MoveKind{M::WordRight, K::None};
        case Command::ecSelWordRight: return MoveKind{M::WordRight, K::Extend};
        case Command::ecPageDown: return MoveKind{M::PageDown, K::None};
        case Command::ecSelPageDown: return MoveKind{M::PageDown, K::Extend};
        case Command::ecColSelPageDown: return MoveKind{M::PageDown, K::Column};
        case Command::ecPageUp: return MoveKind{M::PageUp, K::None};
        case Command::ecSelPageUp: return MoveKind{M::PageUp, K::Extend};
        case Command::ecColSelPageUp: return MoveKind{M::PageUp, K::Column};
        case Command::ecPageTop: return MoveKind{M::PageTop, K::None};
        case Command::ecSelPageTop: return MoveKind{M::PageTop, K::Extend};
        case Command::ecColSelPageTop: return MoveKind{M::PageTop, K::Column};
        case Command::ecPageBottom: return MoveKind{M::PageBottom, K::None};
        case Command::ecSelPageBottom: return MoveKind{M::PageBottom, K::Extend};
        case Command::ecColSelPageBottom: return MoveKind{M::PageBottom, K::Column};
        case Command::ecLineStart: return MoveKind{M::LineStart, K::None};
        case Command::ecSelLineStart: return MoveKind{M::LineStart, K::Extend};
        case Command::ecColSelLineStart: return MoveKind{M::LineStart, K::Column};
        case Command::ecLineEnd: return MoveKind{M::LineEnd, K::None};
        case Command::ecSelLineEnd: return MoveKind{M::LineEnd, K::Extend};
        case Command::ecColSelLineEnd: return MoveKind{M::LineEnd, K::Column};
        case Command::ecEditorTop: return MoveKind{M::EditorTop, K::None};
        case Command::ecSelEditorTop: return MoveKind{M::EditorTop, K::Extend};
        case Command::ecColSelEditorTop: return MoveKind{M::EditorTop, K::Column};
        case Command::ecEditorBottom: return MoveKind{M::EditorBottom, K::None};
        case Command::ecSelEditorBottom: return MoveKind{M::EditorBottom, K::Extend};
        case Command::ecColSelEditorBottom: return MoveKind{M::EditorBottom, K::Column};
        default: return std::nullopt;
    }
    // clang-format on
}

std::int64_t lastLine(const Document& doc) {
    return std::max<std::int64_t>(1, doc.count());
}

// These movements aim for a display cell and keep it for the next one; the others work from the
// caret's column or go to a fixed place.
bool isLineMove(Movement m) {
    return m == Movement::Up || m == Movement::Down || m == Movement::PageUp || m == Movement::PageDown ||
           m == Movement::PageTop || m == Movement::PageBottom;
}

// The display cell that line moves keep: the one the moves before kept, else the caret's own.
std::int64_t goalCell(const Document& doc, const Cursor& cur) {
    // Cell 0 is a real cell at the left edge, and a negative value means that none is kept.
    return cur.goalCell() >= 0 ? cur.goalCell() : cellOf(doc, cur.caret());
}

// Display cell `cell` on another line: the character that covers it, or beyond the line's end.
Pos onLine(const Document& doc, Pos from, std::int64_t line, std::int64_t cell) {
    line = std::clamp<std::int64_t>(line, 1, lastLine(doc));
    // Up on the first line or Down on the last clamps to the caret's own line, and the caret then
    // keeps its exact column instead of jumping to the goal cell.
    if (line == from.line) return from;
    return clampPos(doc, Pos{line, colOfCell(doc, line, cell)});
}

// Length of the line as shown: the stored text and, on the held line, its held blanks.
std::int64_t shownLength(const EditContext& c, std::int64_t line) {
    return c.doc.length(line) + static_cast<std::int64_t>(c.cur.heldAt(line).size());
}

Pos wordLeft(const Document& doc, Pos p) {
    std::string_view t = doc.text(p.line);
    auto at = std::min<std::size_t>(static_cast<std::size_t>(p.col - 1), t.size());
    // Nothing stored lies left of the caret, so go to the end of the line above, or to column 1 on
    // the first line.
    if (at == 0) {
        if (p.line <= 1) return Pos{p.line, 1};
        return Pos{p.line - 1, doc.length(p.line - 1) + 1};
    }
    while (at > 0 && charClassAt(t, at - 1) == CharClass::Blank) --at;
    // After the blanks, one run of the same character class is crossed: in "foo  bar" from column
    // 6, the offset goes from 5 to 3 and then to 0, which is column 1.
    if (at > 0) {
        const CharClass c = charClassAt(t, at - 1);
        while (at > 0 && charClassAt(t, at - 1) == c) --at;
    }
    return Pos{p.line, static_cast<std::int64_t>(at) + 1};
}

Pos wordRight(const Document& doc, Pos p) {
    std::string_view t = doc.text(p.line);
    auto at = static_cast<std::size_t>(p.col - 1);
    // From the end of the text the caret goes to the next line's first non-blank character, or
    // behind its blanks if it has nothing else. On the last line it stays.
    if (at >= t.size()) {
        if (p.line >= doc.count()) return p;
        return Pos{p.line + 1, static_cast<std::int64_t>(text::leadingBlanks(doc.text(p.line + 1))) + 1};
    }
    // The rest of the current run is crossed and then the blanks behind it: in "foo  bar" from
    // column 1, the offset goes from 0 to 3 and then to 5, which is column 6. Starting on a blank,
    // only blanks are crossed.
    const CharClass c = charClassAt(t, at);
    if (c != CharClass::Blank)
        while (at < t.size() && charClassAt(t, at) == c) ++at;
    while (at < t.size() && charClassAt(t, at) == CharClass::Blank) ++at;
    return Pos{p.line, static_cast<std::int64_t>(at) + 1};
}

// Where a movement takes the caret from p; line moves go to display cell `cell`. PageUp and PageDown
// scroll the view as well.
Pos target(const EditContext& c, Movement m, Pos p, std::int64_t cell) {
    const Document& doc = c.doc;
    Viewport& view = c.view;
    switch (m) {
        case Movement::Up:
            return onLine(doc, p, p.line - 1, cell);
        case Movement::Down:
            return onLine(doc, p, p.line + 1, cell);
        case Movement::Left:
            if (p.col > 1) {
                std::string_view t = doc.text(p.line);
                // Offset of the byte before the caret. Inside the text the caret goes to the start
                // of that byte's character; beyond the text it moves one column at a time, so with
                // 3 stored bytes column 6 becomes 5.
                auto at = static_cast<std::size_t>(p.col - 2);
                p.col = at < t.size() ? static_cast<std::int64_t>(charStart(t, at)) + 1 : p.col - 1;
            }
            return p;
        case Movement::Right: {
            std::string_view t = doc.text(p.line);
            auto at = static_cast<std::size_t>(p.col - 1);
            // Beyond the end clampPos keeps the caret within the farthest cell.
            return Pos{p.line, at < t.size() ? static_cast<std::int64_t>(charEnd(t, at)) + 1 : p.col + 1};
        }
        case Movement::WordLeft:
            return wordLeft(doc, p);
        case Movement::WordRight:
            return wordRight(doc, p);
        case Movement::PageUp:
        case Movement::PageDown: {
            // The caret moves by a full view height, not by the distance the view really scrolled,
            // and onLine keeps the result within the document.
            const std::int64_t step = m == Movement::PageUp ? -view.rows() : view.rows();
            view.setTop(view.top() + step, doc.count());
            return onLine(doc, p, p.line + step, cell);
        }
        case Movement::PageTop:
            return onLine(doc, p, view.top(), cell);
        case Movement::PageBottom:
            return onLine(doc, p, std::min(view.top() + view.rows() - 1, lastLine(doc)), cell);
        case Movement::LineStart:
            return homeTarget(doc, p);
        case Movement::LineEnd:
            // Held blanks count, so End goes behind trailing blanks that are shown but not stored.
            return Pos{p.line, shownLength(c, p.line) + 1};
        case Movement::EditorTop:
            return Pos{1, 1};
        case Movement::EditorBottom:
            return Pos{lastLine(doc), shownLength(c, lastLine(doc)) + 1};
    }
    return p;
}

}  // namespace

std::int64_t indentCells(std::string_view t) {
    // The cell at which the first non-blank character starts, so a leading tab counts with its
    // display width and not as one byte.
    return cellOfByte(t, static_cast<std::int64_t>(text::leadingBlanks(t)));
}

std::int64_t autoIndentAbove(const Document& doc, std::int64_t line) {
    const std::int64_t l = doc.nonEmptyAtOrAbove(line);
    // With no non-empty line at or above, the indentation is 0.
    return l >= 1 ? indentCells(doc.text(l)) : 0;
}

Pos homeTarget(const Document& doc, Pos p) {
    // Home alternates: in "    foo" the caret goes from column 7 to 1, then to 5, then back to 1.
    if (p.col > 1) return Pos{p.line, 1};
    std::string_view t = doc.text(p.line);
    const std::size_t k = text::leadingBlanks(t);
    if (k < t.size()) return Pos{p.line, static_cast<std::int64_t>(k) + 1};
    // A blank line: where auto indent would put the caret.
    return clampPos(doc, Pos{p.line, colOfCell(doc, p.line, autoIndentAbove(doc, p.line - 1))});
}

bool runMove(const EditContext& c, Command cmd) {
    const Document& doc = c.doc;
    Cursor& cur = c.cur;
    Viewport& view = c.view;
    // Scrolling moves the view by one line and leaves the caret alone unless its line is no longer
    // among the visible rows; then the caret goes to the nearest visible line at its goal cell.
    if (cmd == Command::ecScrollUp || cmd == Command::ecScrollDown) {
        view.setTop(view.top() + (cmd == Command::ecScrollUp ? -1 : 1), doc.count());
        const std::int64_t bottom = std::min(view.top() + view.rows() - 1, lastLine(doc));
        // The upper bound is raised to the top line if need be, because std::clamp is undefined
        // when its bounds are reversed.
        const std::int64_t line = std::clamp(cur.caret().line, view.top(), std::max(view.top(), bottom));
        if (line != cur.caret().line) {
            const std::int64_t cell = goalCell(doc, cur);
            cur.moveTo(onLine(doc, cur.caret(), line, cell));
            cur.keepGoalCell(cell);
        }
        return true;
    }
    auto move = moveKindOf(cmd);
    if (!move) return false;
    // Read before the caret moves: extendTo sets the kept cell back to -1, so it has to be stored
    // again after the move.
    const std::int64_t cell = goalCell(doc, cur);
    Pos to = target(c, move->m, cur.caret(), cell);
    // These two count held blanks in their column. clampPos is given only the document and knows
    // nothing of them, so it could not allow for those columns.
    if (move->m != Movement::LineEnd && move->m != Movement::EditorBottom) to = clampPos(doc, to);
    // Extending follows the mode chosen with the select commands, while a column movement makes
    // this one selection a column block and leaves that mode as it is.
    if (move->k == SelKind::None)
        cur.moveTo(to);
    else
        cur.extendTo(to, move->k == SelKind::Column ? SelMode::Column : cur.mode());
    // A line move keeps its cell for the next one, whatever line it passes on the way.
    if (isLineMove(move->m)) cur.keepGoalCell(cell);
    return true;
}

}  // namespace zelkon::editor
