// Key commands that edit, typing, the clipboard shapes, mouse selection and bookmarks.
#include <algorithm>

#include "editor/core/brackets.h"
#include "editor/core/columns.h"
#include "editor/core/commands_internal.h"
#include "editor/core/editor.h"
#include "editor/core/selection.h"

namespace zelkon::editor {

namespace {


std::int64_t len(const EditorState& d, std::int64_t line) {
    return static_cast<std::int64_t>(d.text(line).size());
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

CharClass cls(std::string_view t, std::size_t i) { return charClass(static_cast<unsigned char>(t[i])); }

// Held blanks of the caret's line, taken out of the editor state (the caller decides their fate).
std::string takeHeld(EditorState& d, std::int64_t line) {
    if (d.heldLine != line) return {};
    std::string h = std::move(d.held);
    d.held.clear();
    d.heldLine = 0;
    return h;
}

// Joins line `line` (1-based) with the next one, first filling the gap up to column col with the held
// blanks and spaces; the caret stays at col.
void joinAt(EditorState& d, std::int64_t line, std::int64_t col) {
    const std::int64_t n = len(d, line);
    std::string h = takeHeld(d, line);
    std::string fill;
    if (col - 1 > n) {
        const auto want = static_cast<std::size_t>(col - 1 - n);
        fill = h.substr(0, std::min(want, h.size()));
        fill.append(want - fill.size(), ' ');
    }
    if (!fill.empty()) d.insertText(line - 1, static_cast<std::size_t>(n), fill);
    d.joinLines(line - 1);
    d.caret = d.anchor = Pos{line, col};
    d.trimLine(line);
}

// Joins `line` onto the line above it, the caret going to the seam (Backspace at column 1).
void joinUp(EditorState& d, std::int64_t line) {
    if (line <= 1) return;
    std::string h = takeHeld(d, line);
    const std::int64_t above = len(d, line - 1);
    d.caret = d.anchor = Pos{line - 1, above + 1};
    d.joinLines(line - 2);
    d.trimLine(line - 1);
    if (!h.empty()) {
        if (d.heldLine == line - 1) {
            d.held += h;
        } else {
            d.heldLine = line - 1;
            d.held = std::move(h);
        }
    }
}

void deleteChar(EditorState& d) {
    if (deleteSelection(d)) return;
    if (d.count() == 0) return;
    const Pos p = d.caret;
    std::string_view t = d.text(p.line);
    const auto at = static_cast<std::size_t>(p.col - 1);
    if (at < t.size()) {
        d.deleteText(p.line - 1, at, charEnd(t, at) - at);
        d.trimLine(p.line);
        return;
    }
    const std::size_t inHeld = at - t.size();
    if (d.heldLine == p.line && inHeld < d.held.size()) {
        d.held.erase(inHeld, 1);
        return;
    }
    if (p.line < d.count()) joinAt(d, p.line, p.col);
}

void deleteLastChar(EditorState& d) {
    if (deleteSelection(d)) return;
    if (d.count() == 0) return;
    const Pos p = d.caret;
    std::string_view t = d.text(p.line);
    const auto n = static_cast<std::int64_t>(t.size());
    if (p.col > n + 1) {
        const auto inHeld = static_cast<std::size_t>(p.col - 2 - n);
        if (d.heldLine == p.line && inHeld < d.held.size()) d.held.erase(inHeld, 1);
        d.caret = d.anchor = Pos{p.line, p.col - 1};
        return;
    }
    if (p.col == 1) {
        joinUp(d, p.line);
        return;
    }
    const std::size_t from = charStart(t, static_cast<std::size_t>(p.col - 2));
    d.deleteText(p.line - 1, from, static_cast<std::size_t>(p.col - 1) - from);
    d.caret = d.anchor = Pos{p.line, static_cast<std::int64_t>(from) + 1};
    d.trimLine(p.line);
}

void deleteLastWord(EditorState& d) {
    if (d.count() == 0) return;
    d.anchor = d.caret;
    const Pos p = d.caret;
    std::string_view t = d.text(p.line);
    auto at = std::min<std::size_t>(static_cast<std::size_t>(p.col - 1), t.size());
    if (p.col == 1) {
        joinUp(d, p.line);
        return;
    }
    takeHeld(d, p.line);
    std::size_t k = at;
    while (k > 0 && isBlank(t[k - 1])) --k;
    if (k > 0) {
        const CharClass c = cls(t, k - 1);
        while (k > 0 && cls(t, k - 1) == c) --k;
    }
    if (at > k) d.deleteText(p.line - 1, k, at - k);
    d.caret = d.anchor = Pos{p.line, static_cast<std::int64_t>(k) + 1};
    d.trimLine(p.line);
}

void deleteWord(EditorState& d) {
    if (d.count() == 0) return;
    d.anchor = d.caret;
    const Pos p = d.caret;
    std::string_view t = d.text(p.line);
    const auto at = static_cast<std::size_t>(p.col - 1);
    if (at >= t.size()) {
        if (p.line < d.count()) joinAt(d, p.line, p.col);
        return;
    }
    std::size_t k = at;
    const CharClass c = cls(t, at);
    const bool inside = at > 0 && c != CharClass::Blank && cls(t, at - 1) == c;
    if (c != CharClass::Blank)
        while (k < t.size() && cls(t, k) == c) ++k;
    if (!inside)
        while (k < t.size() && isBlank(t[k])) ++k;
    d.deleteText(p.line - 1, at, k - at);
    d.trimLine(p.line);
}

void deleteLine(EditorState& d) {
    if (d.count() == 0) return;
    const std::int64_t l = std::min(d.caret.line, d.count());
    takeHeld(d, l);
    if (l < d.count()) {
        d.removeLine(l - 1);
    } else if (len(d, l) > 0) {
        d.deleteText(l - 1, 0, static_cast<std::size_t>(len(d, l)));
    }
    d.caret = d.anchor = Pos{l, 1};
}

void deleteEol(EditorState& d) {
    if (d.count() == 0) return;
    d.anchor = d.caret;
    const Pos p = d.caret;
    const std::int64_t n = len(d, p.line);
    takeHeld(d, p.line);
    if (p.col - 1 < n) d.deleteText(p.line - 1, static_cast<std::size_t>(p.col - 1), static_cast<std::size_t>(n - p.col + 1));
    d.trimLine(p.line);
}

void lineBreak(EditorState& d, bool moveCaret) {
    deleteSelection(d);
    d.ensureLine();
    const Pos p = d.caret;
    takeHeld(d, p.line);
    const std::int64_t n = len(d, p.line);
    const auto off = static_cast<std::size_t>(std::min(p.col - 1, n));
    d.splitLine(p.line - 1, off);
    std::int64_t indent = 0;
    if (!d.text(p.line).empty())
        indent = indentCells(d.text(p.line));
    else if (d.text(p.line + 1).empty())
        indent = autoIndentAbove(d, p.line - 1);
    if (indent > 0) d.insertText(p.line, 0, std::string(static_cast<std::size_t>(indent), ' '));
    d.caret = d.anchor = moveCaret ? Pos{p.line + 1, indent + 1} : p;
    d.trimLine(p.line);
    d.trimLine(p.line + 1);
}

void tab(EditorState& d) {
    deleteSelection(d);
    d.ensureLine();
    const std::int64_t caretCell = cellOf(d, d.caret);
    std::int64_t step = 0;
    for (std::int64_t l = d.caret.line - 1, n = 0; l >= 1 && n < kScanLinesLimit && step == 0; --l, ++n) {
        std::string_view t = d.text(l);
        if (lineCells(t) <= caretCell) continue;
        auto k = static_cast<std::size_t>(byteOfCell(t, caretCell));
        while (k < t.size() && !isBlank(t[k])) ++k;
        while (k < t.size() && isBlank(t[k])) ++k;
        const std::int64_t target = cellOfByte(t, static_cast<std::int64_t>(k));
        if (target > caretCell) step = target - caretCell;
        break;
    }
    if (step == 0) step = kTabWidth - ((d.caret.col - 1) % kTabWidth);
    typeAt(d, std::string(static_cast<std::size_t>(step), ' '), true);
}

struct LineRange {
    std::int64_t first, last;
};

LineRange blockLines(const EditorState& d) {
    if (d.caret == d.anchor) return {d.caret.line, d.caret.line};
    SelBounds b = selBounds(d);
    std::int64_t last = b.to.line;
    if (d.selShape == SelMode::Normal && b.to.col == 1 && last > b.from.line) --last;
    return {b.from.line, std::min(last, d.count())};
}

void shiftCols(EditorState& d, std::int64_t line, std::size_t at, std::int64_t by) {
    for (Pos* p : {&d.caret, &d.anchor})
        if (p->line == line && p->col - 1 >= static_cast<std::int64_t>(at)) p->col = std::max<std::int64_t>(1, p->col + by);
}

void blockIndent(EditorState& d, bool indent) {
    if (d.count() == 0) return;
    takeHeld(d, d.caret.line);
    const LineRange r = blockLines(d);
    if (d.selShape == SelMode::Column && d.caret != d.anchor) {
        // The block stays where it is, so that unindent removes what indent inserted.
        const SelBounds b = selBounds(d);
        for (std::int64_t l = r.first; l <= r.last; ++l) {
            std::string_view t = d.text(l);
            const std::int64_t col = colOfCell(d, l, b.leftCell);
            if (indent) {
                insertTextAt(d, Pos{l, col}, "  ");
            } else {
                auto at = static_cast<std::size_t>(col - 1);
                std::size_t k = at;
                while (k < t.size() && k < at + 2 && t[k] == ' ') ++k;
                if (k > at) d.deleteText(l - 1, at, k - at);
            }
        }
        return;
    }
    for (std::int64_t l = r.first; l <= r.last; ++l) {
        std::string_view t = d.text(l);
        std::size_t lead = 0;
        while (lead < t.size() && isBlank(t[lead])) ++lead;
        if (indent) {
            d.insertText(l - 1, lead, "  ");
            shiftCols(d, l, lead, 2);
        } else {
            // Up to two columns: spaces, or a tab that starts the line.
            std::size_t k = 0;
            while (k < t.size() && k < 2 && t[k] == ' ') ++k;
            if (k == 0 && !t.empty() && t[0] == '\t') k = 1;
            if (k > 0) {
                d.deleteText(l - 1, 0, k);
                shiftCols(d, l, 0, -static_cast<std::int64_t>(k));
            }
        }
    }
}

void goToMarker(EditorState& d, int n) {
    auto& b = d.bookmarks[static_cast<std::size_t>(n)];
    if (!b) return;
    d.caret = d.anchor = clampPos(d, *b);
    d.selShape = d.selMode;
}

bool groupableCommand(Command c) {
    return c == Command::ecDeleteChar || c == Command::ecDeleteLastChar || c == Command::ecDeleteWord ||
           c == Command::ecDeleteLastWord || c == Command::ecLineBreak;
}

}  // namespace

void Editor::execute(Command c) {
    Impl& d = *d_;
    if (c == Command::ecUndo) return undo();
    if (c == Command::ecRedo) return redo();
    EditScope scope(d, static_cast<int>(c), groupableCommand(c));
    if (runMove(d, c)) return;
    const auto ci = static_cast<int>(c);
    if (ci >= static_cast<int>(Command::ecGotoMarker0) && ci <= static_cast<int>(Command::ecGotoMarker9))
        return goToMarker(d, ci - static_cast<int>(Command::ecGotoMarker0));
    if (ci >= static_cast<int>(Command::ecSetMarker0) && ci <= static_cast<int>(Command::ecSetMarker9)) {
        d.bookmarks[static_cast<std::size_t>(ci - static_cast<int>(Command::ecSetMarker0))] = d.caret;
        return;
    }
    switch (c) {
        case Command::ecToggleMode:
            d.insertMode = !d.insertMode;
            d.modeChanged = true;
            break;
        case Command::ecDeleteChar: deleteChar(d); break;
        case Command::ecDeleteLastChar: deleteLastChar(d); break;
        case Command::ecDeleteLastWord: deleteLastWord(d); break;
        case Command::ecDeleteWord: deleteWord(d); break;
        case Command::ecDeleteLine: deleteLine(d); break;
        case Command::ecDeleteEOL: deleteEol(d); break;
        case Command::ecLineBreak: lineBreak(d, true); break;
        case Command::ecInsertLine: lineBreak(d, false); break;
        case Command::ecTab: tab(d); break;
        case Command::ecBlockIndent: blockIndent(d, true); break;
        case Command::ecBlockUnindent: blockIndent(d, false); break;
        case Command::ecSelectAll:
            if (d.count() == 0) break;
            d.anchor = Pos{1, 1};
            d.caret = Pos{d.count(), len(d, d.count()) + 1};
            d.selShape = SelMode::Normal;
            break;
        case Command::ecNormalSelect:
        case Command::ecColumnSelect:
        case Command::ecLineSelect:
            d.selMode = c == Command::ecNormalSelect   ? SelMode::Normal
                        : c == Command::ecColumnSelect ? SelMode::Column
                                                       : SelMode::Line;
            d.selShape = d.selMode;
            d.modeChanged = true;
            break;
        case Command::ecMatchBracket:
            if (auto q = bracketPartner(d, d.caret)) {
                d.caret = d.anchor = *q;
                d.selShape = d.selMode;
            }
            break;
        default:
            break;  // folding, word marking, Shift+Tab, clipboard (run by the view): nothing here
    }
}

void Editor::typeText(std::string_view utf8) {
    Impl& d = *d_;
    if (utf8.empty()) return;
    EditScope scope(d, kKindTyping, true);
    const bool replacedSelection = deleteSelection(d);
    d.ensureLine();
    if (!d.insertMode && !replacedSelection) {
        // Overwrite: as many characters as are typed give way, within the stored text.
        std::size_t chars = 0;
        for (unsigned char ch : utf8)
            if ((ch & 0xC0) != 0x80) ++chars;
        std::string_view t = d.text(d.caret.line);
        auto at = static_cast<std::size_t>(d.caret.col - 1);
        std::size_t end = at;
        for (std::size_t k = 0; k < chars && end < t.size(); ++k) end = charEnd(t, end);
        if (end > at) {
            d.deleteText(d.caret.line - 1, at, end - at);
        } else if (d.heldLine == d.caret.line && at >= t.size() && at - t.size() < d.held.size()) {
            const std::size_t inHeld = at - t.size();  // over held blanks: they give way too
            d.held.erase(inHeld, std::min(chars, d.held.size() - inHeld));
        }
    }
    typeAt(d, utf8, true);
}

std::string Editor::cutSelection() {
    Impl& d = *d_;
    std::string out = selectionText(d);
    if (d.caret == d.anchor) return out;
    EditScope scope(d, kKindOther, false);
    deleteSelection(d);
    return out;
}

void Editor::paste(std::string_view text, SelMode shape) {
    Impl& d = *d_;
    EditScope scope(d, kKindPaste, false);
    deleteSelection(d);
    if (text.empty()) return;
    d.ensureLine();
    switch (shape) {
        case SelMode::Normal:
            typeAt(d, text, true);
            break;
        case SelMode::Line: {
            takeHeld(d, d.caret.line);
            std::string s(text);
            if (s.back() != '\n' && s.back() != '\r') s += "\r\n";
            d.caret = d.anchor = insertTextAt(d, Pos{d.caret.line, 1}, s);
            break;
        }
        case SelMode::Column: {
            takeHeld(d, d.caret.line);
            const std::int64_t cell = cellOf(d, d.caret);
            auto pieces = splitPieces(text);
            Pos end = d.caret;
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                const std::int64_t line = d.caret.line + static_cast<std::int64_t>(k);
                if (line > d.count()) d.insertLine(d.count(), {});
                std::string_view t = d.text(line);
                const std::int64_t width = lineCells(t);
                const std::int64_t col = cell <= width ? colOfCell(d, line, cell)
                                                       : static_cast<std::int64_t>(t.size()) + 1 + (cell - width);
                end = insertTextAt(d, Pos{line, col}, pieces[k]);
            }
            d.caret = d.anchor = end;
            break;
        }
    }
    d.selShape = d.selMode;
}

void Editor::insertAt(Pos p, std::string_view text) {
    Impl& d = *d_;
    EditScope scope(d, kKindPaste, false);
    d.ensureLine();
    p = clampPos(d, p);
    takeHeld(d, p.line);
    insertTextAt(d, p, text);
    d.caret = d.anchor = p;
    d.selShape = d.selMode;
}

// --- Mouse -------------------------------------------------------------------------------------------

void Editor::mousePress(Pos p, bool shift) {
    Impl& d = *d_;
    EditScope scope(d, kKindDiscard, false);
    p = clampPos(d, p);
    if (!shift) d.anchor = p;
    d.caret = p;
    d.selShape = d.selMode;
}

void Editor::mouseDrag(Pos p) {
    Impl& d = *d_;
    EditScope scope(d, kKindDiscard, false);
    d.caret = clampPos(d, p);
    d.selShape = d.selMode;
}

void Editor::selectWordAt(Pos p) {
    Impl& d = *d_;
    EditScope scope(d, kKindDiscard, false);
    p = clampPos(d, p);
    std::string_view t = d.text(p.line);
    auto at = std::min<std::size_t>(static_cast<std::size_t>(p.col - 1), t.size());
    while (at < t.size() && cls(t, at) != CharClass::Word) ++at;
    if (at >= t.size()) {
        d.caret = d.anchor = p;
        d.selShape = SelMode::Normal;
        return;
    }
    std::size_t b = at, e = at;
    while (b > 0 && cls(t, b - 1) == CharClass::Word) --b;
    while (e < t.size() && cls(t, e) == CharClass::Word) ++e;
    d.anchor = Pos{p.line, static_cast<std::int64_t>(b) + 1};
    d.caret = Pos{p.line, static_cast<std::int64_t>(e) + 1};
    d.selShape = SelMode::Normal;
}

void Editor::selectLineAt(Pos p) {
    Impl& d = *d_;
    EditScope scope(d, kKindDiscard, false);
    p = clampPos(d, p);
    std::string_view t = d.text(p.line);
    std::size_t b = 0, e = t.size();
    while (b < e && isBlank(t[b])) ++b;
    while (e > b && isBlank(t[e - 1])) --e;
    d.anchor = Pos{p.line, static_cast<std::int64_t>(b) + 1};
    d.caret = Pos{p.line, static_cast<std::int64_t>(e) + 1};
    d.selShape = SelMode::Normal;
}

void Editor::selectParagraphAt(Pos p) {
    Impl& d = *d_;
    EditScope scope(d, kKindDiscard, false);
    p = clampPos(d, p);
    if (d.count() == 0) return;
    auto blank = [&](std::int64_t l) { return isBlankText(d.text(l)); };
    std::int64_t first = p.line, last = p.line;
    if (!blank(p.line)) {
        while (first > 1 && !blank(first - 1)) --first;
        while (last < d.count() && !blank(last + 1)) ++last;
    }
    d.anchor = Pos{first, 1};
    d.caret = last < d.count() ? Pos{last + 1, 1} : Pos{last, len(d, last) + 1};
    d.selShape = SelMode::Normal;
}

std::optional<std::pair<Pos, Pos>> Editor::bracketPair() const {
    const Impl& d = *d_;
    const Pos c = d.caret;
    if (c.col > 1) {
        Pos left{c.line, c.col - 1};
        std::string_view t = d.text(c.line);
        auto at = static_cast<std::size_t>(left.col - 1);
        if (at < t.size()) {
            left.col = static_cast<std::int64_t>(charStart(t, at)) + 1;
            if (auto q = bracketPartner(d, left)) return std::make_pair(left, *q);
        }
    }
    if (auto q = bracketPartner(d, c)) return std::make_pair(c, *q);
    return std::nullopt;
}

}  // namespace zelkon::editor
