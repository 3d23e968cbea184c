// Key commands that edit, select as a whole or set modes and bookmarks.
#include <algorithm>

#include "editor/core/brackets.h"
#include "editor/core/columns.h"
#include "editor/core/command_helpers.h"
#include "editor/core/editor.h"
#include "editor/core/selection.h"
#include "editor/core/text.h"

namespace zelkon::editor {

namespace {

using text::CharClass;
using text::charClassAt;

// Joins `line` with the next one, first filling the gap up to column col with the held blanks and
// spaces; the caret stays at col.
void joinAt(const EditContext& c, std::int64_t line, std::int64_t col) {
    const std::int64_t n = c.doc.length(line);
    // Taken out of the cursor before the edit, because the blanks up to the caret are about to
    // become stored text and must not be held as well.
    const std::string h = c.cur.takeHeld(line);
    std::string fill;
    // With 4 stored bytes and the caret at column 8, 3 bytes are wanted: two held blanks would
    // fill the first two and one space the third. Held blanks beyond the caret are dropped.
    if (col - 1 > n) {
        const auto want = static_cast<std::size_t>(col - 1 - n);
        fill = h.substr(0, std::min(want, h.size()));
        fill.append(want - fill.size(), ' ');
    }
    if (!fill.empty()) c.doc.insertText(line, static_cast<std::size_t>(n), fill);
    c.doc.joinLines(line);
    c.cur.collapseTo(Pos{line, col});
    trimLine(c, line);
}

// Joins `line` onto the line above it, the caret going to the seam (Backspace at column 1).
void joinUp(const EditContext& c, std::int64_t line) {
    if (line <= 1) return;
    // Must come before collapseTo, whose settle() drops blanks held on a line that the caret
    // leaves.
    const std::string h = c.cur.takeHeld(line);
    // The seam is read before joinLines, while the upper line still has its own length.
    c.cur.collapseTo(Pos{line - 1, c.doc.length(line - 1) + 1});
    c.doc.joinLines(line - 1);
    trimLine(c, line - 1);
    // The caret is on the joined line by now, so the blanks are held there, behind any that are
    // held already: they stood at the end of the lower line.
    c.cur.holdBack(h);
}

// Delete looks at what is right of the caret in order: stored text, then held blanks, then the
// line break. Deleting a selection is a complete command by itself.
void deleteChar(const EditContext& c) {
    if (deleteSelection(c) || c.doc.count() == 0) return;
    const Pos p = c.cur.caret();
    std::string_view t = c.doc.text(p.line);
    const auto at = static_cast<std::size_t>(p.col - 1);
    if (at < t.size()) {
        c.doc.removeText(p.line, at, charEnd(t, at) - at);
        trimLine(c, p.line);
        return;
    }
    // Columns past the stored text index the held blanks: with 5 stored bytes and the caret at
    // column 8, inHeld is 2, the third held blank.
    const std::size_t inHeld = at - t.size();
    if (inHeld < c.cur.heldAt(p.line).size()) {
        c.cur.eraseHeld(inHeld, 1);
        return;
    }
    if (p.line < c.doc.count()) joinAt(c, p.line, p.col);
}

void deleteLastChar(const EditContext& c) {
    if (deleteSelection(c) || c.doc.count() == 0) return;
    const Pos p = c.cur.caret();
    std::string_view t = c.doc.text(p.line);
    const auto n = static_cast<std::int64_t>(t.size());
    // Beyond the stored text only a held blank can be erased. With n = 5 and the caret at column 8
    // that is index 1, the blank shown in column 7. eraseHeld ignores an index past the held
    // blanks, and then the caret just steps left.
    if (p.col > n + 1) {
        c.cur.eraseHeld(static_cast<std::size_t>(p.col - 2 - n), 1);
        c.cur.collapseTo(Pos{p.line, p.col - 1});
        return;
    }
    if (p.col == 1) {
        joinUp(c, p.line);
        return;
    }
    // Column - 2 is the offset of the byte before the caret; charStart goes back to where its
    // character begins, so that a multi-byte character is removed whole.
    const std::size_t from = charStart(t, static_cast<std::size_t>(p.col - 2));
    c.doc.removeText(p.line, from, static_cast<std::size_t>(p.col - 1) - from);
    c.cur.collapseTo(Pos{p.line, static_cast<std::int64_t>(from) + 1});
    trimLine(c, p.line);
}

void deleteLastWord(const EditContext& c) {
    if (c.doc.count() == 0) return;
    const Pos p = c.cur.caret();
    // A selection is given up here, not deleted; only the caret's position counts.
    c.cur.collapseTo(p);
    if (p.col == 1) {
        joinUp(c, p.line);
        return;
    }
    std::string_view t = c.doc.text(p.line);
    // A caret beyond the stored text starts from the text's end. The held blanks are dropped, as
    // they belong to the blank run that is deleted first.
    const auto at = std::min<std::size_t>(static_cast<std::size_t>(p.col - 1), t.size());
    c.cur.takeHeld(p.line);
    // Blanks go first, then one run of a single character class: in "foo bar  " with the caret at
    // the end, k goes from 9 to 7 and then to 4, leaving "foo ".
    std::size_t k = at;
    while (k > 0 && text::isBlank(t[k - 1])) --k;
    if (k > 0) {
        const CharClass cl = charClassAt(t, k - 1);
        while (k > 0 && charClassAt(t, k - 1) == cl) --k;
    }
    if (at > k) c.doc.removeText(p.line, k, at - k);
    c.cur.collapseTo(Pos{p.line, static_cast<std::int64_t>(k) + 1});
    trimLine(c, p.line);
}

void deleteWord(const EditContext& c) {
    if (c.doc.count() == 0) return;
    const Pos p = c.cur.caret();
    c.cur.collapseTo(p);
    std::string_view t = c.doc.text(p.line);
    const auto at = static_cast<std::size_t>(p.col - 1);
    // With no stored text right of the caret, the next line is pulled up instead; on the last line
    // nothing happens.
    if (at >= t.size()) {
        if (p.line < c.doc.count()) joinAt(c, p.line, p.col);
        return;
    }
    std::size_t k = at;
    const CharClass cl = charClassAt(t, at);
    // Decides whether the blanks after the word go too. At the start of "foo bar" the word and its
    // blank are removed, leaving "bar"; after "fo" only the last "o" goes, so the two words stay
    // apart. On a blank, just the blanks are removed.
    const bool inside = at > 0 && cl != CharClass::Blank && charClassAt(t, at - 1) == cl;
    if (cl != CharClass::Blank)
        while (k < t.size() && charClassAt(t, k) == cl) ++k;
    if (!inside)
        while (k < t.size() && text::isBlank(t[k])) ++k;
    c.doc.removeText(p.line, at, k - at);
    trimLine(c, p.line);
}

void deleteLine(const EditContext& c) {
    if (c.doc.count() == 0) return;
    const std::int64_t l = std::min(c.cur.caret().line, c.doc.count());
    c.cur.takeHeld(l);
    // The last line is emptied instead of removed, so a document that has lines keeps at least
    // one.
    if (l < c.doc.count())
        c.doc.removeLines(l, 1);
    else if (c.doc.length(l) > 0)
        c.doc.removeText(l, 0, static_cast<std::size_t>(c.doc.length(l)));
    c.cur.collapseTo(Pos{l, 1});
}

void deleteEol(const EditContext& c) {
    if (c.doc.count() == 0) return;
    const Pos p = c.cur.caret();
    c.cur.collapseTo(p);
    const std::int64_t n = c.doc.length(p.line);
    c.cur.takeHeld(p.line);
    // With 10 bytes and the caret at column 4, 7 bytes go from offset 3. A caret past the text
    // removes no stored bytes, only the held blanks taken above.
    if (p.col - 1 < n)
        c.doc.removeText(p.line, static_cast<std::size_t>(p.col - 1),
                         static_cast<std::size_t>(n - p.col + 1));
    trimLine(c, p.line);
}

void lineBreak(const EditContext& c, bool moveCaret) {
    deleteSelection(c);
    c.doc.ensureLine();
    const Pos p = c.cur.caret();
    c.cur.takeHeld(p.line);
    // The caret may stand beyond the stored text, and the split offset must not.
    const auto off = static_cast<std::size_t>(std::min(p.col - 1, c.doc.length(p.line)));
    c.doc.splitLine(p.line, off);
    // The new line copies the indentation of the text left above the break. If both halves are
    // empty, the nearest non-empty line above supplies it. If only the upper half is empty, the
    // break was at the line's start and the text moved down keeps its own indentation, so nothing
    // is added.
    std::int64_t indent = 0;
    if (!c.doc.text(p.line).empty())
        indent = indentCells(c.doc.text(p.line));
    else if (c.doc.text(p.line + 1).empty())
        indent = autoIndentAbove(c.doc, p.line - 1);
    if (indent > 0) c.doc.insertText(p.line + 1, 0, std::string(static_cast<std::size_t>(indent), ' '));
    c.cur.collapseTo(moveCaret ? Pos{p.line + 1, indent + 1} : p);
    trimLine(c, p.line);
    trimLine(c, p.line + 1);
}

void tab(const EditContext& c) {
    deleteSelection(c);
    c.doc.ensureLine();
    const Pos caret = c.cur.caret();
    const std::int64_t caretCell = cellOf(c.doc, caret);
    std::int64_t step = 0;
    // Searches upward for a line that reaches past the caret's cell; shorter ones are skipped, and
    // the first long enough decides.
    for (std::int64_t l = c.doc.nonEmptyAtOrAbove(caret.line - 1); l >= 1 && step == 0;
         l = c.doc.nonEmptyAtOrAbove(l - 1)) {
        std::string_view t = c.doc.text(l);
        if (c.doc.cells(l) <= caretCell) continue;
        // The stop is the start of the next word on that line: above a caret at cell 1, "foo  bar"
        // moves k from 1 to 3 and then to 5, giving a step of 4.
        auto k = static_cast<std::size_t>(c.doc.byteOfCell(l, caretCell));
        while (k < t.size() && !text::isBlank(t[k])) ++k;
        while (k < t.size() && text::isBlank(t[k])) ++k;
        const std::int64_t target = c.doc.cellOfByte(l, static_cast<std::int64_t>(k));
        if (target > caretCell) step = target - caretCell;
        break;
    }
    // Without such a line, go to the next multiple of kTabWidth; a caret already on one advances a
    // full width, so step is never 0 here.
    if (step == 0) step = kTabWidth - caretCell % kTabWidth;
    typeAt(c, std::string(static_cast<std::size_t>(step), ' '), true);
}

// Line numbers start at 1 and both ends are included.
struct LineRange {
    std::int64_t first, last;
};

LineRange blockLines(const Document& doc, const Cursor& cur) {
    if (!cur.hasSelection()) return {cur.caret().line, cur.caret().line};
    const SelBounds b = selBounds(doc, cur);
    std::int64_t last = b.to.line;
    if (cur.shape() == SelMode::Normal && b.to.col == 1 && last > b.from.line) --last;
    return {b.from.line, std::min(last, doc.count())};
}

// Bytes of up to two columns of a line's leading indentation: spaces, or a tab that starts the line.
std::size_t unindentBytes(std::string_view t) {
    std::size_t k = 0;
    while (k < t.size() && k < 2 && t[k] == ' ') ++k;
    // A tab counts only as the very first byte: a space followed by a tab loses just the space.
    if (k == 0 && !t.empty() && t[0] == '\t') k = 1;
    return k;
}

// Column block: the block stays where it is, so that unindent removes what indent inserted. Unindent
// takes the spaces at the block's left edge; a line with none there loses its leading indentation, and
// the block's ends on it move with its text.
void blockIndentColumns(const EditContext& c, LineRange r, bool indent) {
    // Taken once, before the first edit, so that changes to the lines cannot move the edge used
    // for the later ones.
    const SelBounds b = selBounds(c.doc, c.cur);
    for (std::int64_t l = r.first; l <= r.last; ++l) {
        std::string_view t = c.doc.text(l);
        const std::int64_t col = colOfCell(c.doc, l, b.leftCell);
        if (indent) {
            insertTextAt(c.doc, Pos{l, col}, "  ");
        } else {
            const auto at = static_cast<std::size_t>(col - 1);
            std::size_t k = at;
            while (k < t.size() && k < at + 2 && t[k] == ' ') ++k;
            if (k > at)
                c.doc.removeText(l, at, k - at);
            else if (const std::size_t lead = unindentBytes(t); lead > 0) {
                c.doc.removeText(l, 0, lead);
                c.cur.shiftColumns(l, 0, -static_cast<std::int64_t>(lead));
            }
        }
    }
}

void blockIndent(const EditContext& c, bool indent) {
    if (c.doc.count() == 0) return;
    c.cur.takeHeld(c.cur.caret().line);
    const LineRange r = blockLines(c.doc, c.cur);
    if (c.cur.shape() == SelMode::Column && c.cur.hasSelection()) return blockIndentColumns(c, r, indent);
    for (std::int64_t l = r.first; l <= r.last; ++l) {
        std::string_view t = c.doc.text(l);
        if (indent) {
            // The spaces go in behind the existing indentation, and only ends at or after that
            // point shift: with 4 leading blanks, column 5 becomes 7 and column 3 stays.
            const std::size_t lead = text::leadingBlanks(t);
            c.doc.insertText(l, lead, "  ");
            c.cur.shiftColumns(l, lead, 2);
            continue;
        }
        const std::size_t k = unindentBytes(t);
        if (k > 0) {
            c.doc.removeText(l, 0, k);
            c.cur.shiftColumns(l, 0, -static_cast<std::int64_t>(k));
        }
    }
}

void goToMarker(const EditContext& c, int n) {
    // An unset marker leaves the caret alone; a set one is clamped, since the text may have become
    // shorter.
    if (auto b = c.doc.bookmark(n)) c.cur.moveTo(clampPos(c.doc, *b));
}

// Whatever is not normal or column select counts as line select, so pass only the three select
// commands.
SelMode modeOf(Command c) {
    return c == Command::ecNormalSelect   ? SelMode::Normal
           : c == Command::ecColumnSelect ? SelMode::Column
                                          : SelMode::Line;
}

}  // namespace

void Editor::execute(Command c) {
    // Undo and redo return before the EditScope opens, so that they do not run inside an edit step
    // of their own.
    if (c == Command::ecUndo) return undo();
    if (c == Command::ecRedo) return redo();
    // Every command merges into the previous step when it is the same command and starts where that one
    // left the caret (two Tabs, two Deletes in a row).
    EditScope scope(*d_, StepKind::of(c), true);
    const EditContext ctx = d_->context();
    if (runMove(ctx, c)) return;
    ctx.cur.forgetGoalCell();  // an edit that leaves the caret where it was starts line moves afresh
    const auto ci = static_cast<int>(c);
    // Subtracting the first marker command gives the marker number 0 to 9, which relies on the ten
    // being consecutive in the enum.
    if (ci >= static_cast<int>(Command::ecGotoMarker0) && ci <= static_cast<int>(Command::ecGotoMarker9))
        return goToMarker(ctx, ci - static_cast<int>(Command::ecGotoMarker0));
    if (ci >= static_cast<int>(Command::ecSetMarker0) && ci <= static_cast<int>(Command::ecSetMarker9))
        return ctx.doc.setBookmark(ci - static_cast<int>(Command::ecSetMarker0), ctx.cur.caret());
    switch (c) {
        case Command::ecToggleMode:
            ctx.cur.toggleInsertMode();
            break;
        case Command::ecDeleteChar:
            deleteChar(ctx);
            break;
        case Command::ecDeleteLastChar:
            deleteLastChar(ctx);
            break;
        case Command::ecDeleteLastWord:
            deleteLastWord(ctx);
            break;
        case Command::ecDeleteWord:
            deleteWord(ctx);
            break;
        case Command::ecDeleteLine:
            deleteLine(ctx);
            break;
        case Command::ecDeleteEOL:
            deleteEol(ctx);
            break;
        case Command::ecLineBreak:
            lineBreak(ctx, true);
            break;
        case Command::ecInsertLine:
            lineBreak(ctx, false);
            break;
        case Command::ecTab:
            tab(ctx);
            break;
        case Command::ecBlockIndent:
            blockIndent(ctx, true);
            break;
        case Command::ecBlockUnindent:
            blockIndent(ctx, false);
            break;
        case Command::ecSelectAll:
            if (const std::int64_t n = ctx.doc.count(); n > 0)
                ctx.cur.select(Pos{1, 1}, Pos{n, ctx.doc.length(n) + 1}, SelMode::Normal);
            break;
        case Command::ecNormalSelect:
        case Command::ecColumnSelect:
        case Command::ecLineSelect:
            ctx.cur.setMode(modeOf(c));
            break;
        case Command::ecMatchBracket:
            if (auto q = bracketPartner(ctx.doc, ctx.cur.caret())) ctx.cur.moveTo(*q);
            break;
        default:
            break;  // folding, word marking, Shift+Tab, clipboard (run by the view): nothing here
    }
}

}  // namespace zelkon::editor
