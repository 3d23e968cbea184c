// Typing, the clipboard shapes, the middle button and mouse selection.
#include <algorithm>

#include "editor/core/brackets.h"
#include "editor/core/columns.h"
#include "editor/core/editor.h"
#include "editor/core/editor_impl.h"
#include "editor/core/selection.h"
#include "editor/core/text.h"

namespace zelkon::editor {

namespace {

using text::CharClass;
using text::charClassAt;

// Overwrite mode: as many characters as are typed give way, within the stored text or the held blanks.
void overwrite(const EditContext& c, std::string_view typed) {
    // Counts characters, not bytes, so a typed two-byte letter replaces one character whatever
    // that character's own length.
    const std::size_t chars = text::leadBytes(typed);
    const Pos caret = c.cur.caret();
    std::string_view t = c.doc.text(caret.line);
    const auto at = static_cast<std::size_t>(caret.col - 1);
    std::size_t end = at;
    // Stops at the end of the stored text. With "abcd", the caret at column 3 and "xyz" typed,
    // only "cd" gives way, and the line becomes "abxyz" once typeText() has inserted.
    for (std::size_t k = 0; k < chars && end < t.size(); ++k) end = charEnd(t, end);
    if (end > at) {
        c.doc.removeText(caret.line, at, end - at);
    } else if (at >= t.size()) {
        // The caret stands in the held blanks. With 5 stored bytes, 4 held blanks and the caret at
        // column 8, inHeld is 2, so typing 3 characters erases only the 2 blanks that remain.
        const std::size_t inHeld = at - t.size();
        const std::size_t held = c.cur.heldAt(caret.line).size();
        if (inHeld < held) c.cur.eraseHeld(inHeld, std::min(chars, held - inHeld));
    }
}

void pasteColumn(const EditContext& c, std::string_view text) {
    // The widths measured below cover stored text only, so blanks held on the caret's line are
    // taken before the caret is read.
    c.cur.takeHeld(c.cur.caret().line);
    const Pos caret = c.cur.caret();
    // The pieces line up by display cell, not byte column, because the same cell can be a
    // different byte on each line.
    const std::int64_t cell = cellOf(c.doc, caret);
    const auto pieces = text::splitPieces(text, SplitRule::File);
    Pos end = caret;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const std::int64_t line = caret.line + static_cast<std::int64_t>(k);
        // Lines are visited one after another, so at most one has to be appended in each round.
        if (line > c.doc.count()) c.doc.insertLines(c.doc.count() + 1, {std::string_view()});
        std::string_view t = c.doc.text(line);
        const std::int64_t width = c.doc.cells(line);
        // Beyond the text each cell counts as one byte. A line of 6 bytes shown in 4 cells, pasted
        // into at cell 7, gives column 6 + 1 + 3 = 10, three columns past its end.
        const std::int64_t col = cell <= width ? colOfCell(c.doc, line, cell)
                                               : static_cast<std::int64_t>(t.size()) + 1 + (cell - width);
        end = insertTextAt(c.doc, Pos{line, col}, pieces[k]);
    }
    c.cur.collapseTo(end);
}

}  // namespace

void Editor::typeText(std::string_view utf8) {
    if (utf8.empty()) return;
    EditScope scope(*d_, StepKind::Source::Typing, true);
    const EditContext c = d_->context();
    // Typing over a selection already removes text, so overwrite mode must not take further
    // characters after it.
    const bool replacedSelection = deleteSelection(c);
    c.doc.ensureLine();
    if (!c.cur.insertMode() && !replacedSelection) overwrite(c, utf8);
    typeAt(c, utf8, true);
}

std::string Editor::cutSelection() {
    const EditContext c = d_->context();
    // The text is copied out before the deletion. Without a selection the call returns before a
    // scope opens, so no step is made.
    std::string out = selectionText(c.doc, c.cur);
    if (!c.cur.hasSelection()) return out;
    EditScope scope(*d_, StepKind::Source::Other, false);
    deleteSelection(c);
    return out;
}

void Editor::paste(std::string_view text, SelMode shape) {
    // Pastes in a row, each where the one before left the caret, are one undo step.
    EditScope scope(*d_, StepKind::Source::Paste, true);
    const EditContext c = d_->context();
    deleteSelection(c);
    // Pasting nothing still removes the selection, as the deletion comes first.
    if (text.empty()) return;
    c.doc.ensureLine();
    // Only a column comes back in its shape; copied lines are text inserted at the caret like any other.
    if (shape == SelMode::Column)
        pasteColumn(c, text);
    else
        typeAt(c, text, true);
    // Whatever shape the pasted text had, the selection shape falls back to the mode for new
    // selections.
    c.cur.setShape(c.cur.mode());
}

void Editor::insertAt(Pos p, std::string_view text) {
    EditScope scope(*d_, StepKind::Source::Paste, false);
    const EditContext c = d_->context();
    c.doc.ensureLine();
    p = clampPos(c.doc, p);
    c.cur.takeHeld(p.line);
    insertTextAt(c.doc, p, text);
    // The caret goes to the start of the inserted text, unlike replaceRange(), which leaves it at
    // the end.
    c.cur.moveTo(p);
}

// --- Mouse -------------------------------------------------------------------------------------------

void Editor::mousePress(Pos p, bool shift) {
    EditScope scope(*d_, StepKind::Source::Discard, false);
    Cursor& cur = d_->cur;
    p = clampPos(d_->doc, p);
    // With shift the anchor stays and the selection takes the current mode; otherwise both ends
    // move to p, ready for mouseDrag() to extend.
    if (shift)
        cur.extendTo(p, cur.mode());
    else
        cur.moveTo(p);
}

void Editor::mouseDrag(Pos p) {
    EditScope scope(*d_, StepKind::Source::Discard, false);
    d_->cur.extendTo(clampPos(d_->doc, p), d_->cur.mode());
}

void Editor::selectWordAt(Pos p) {
    EditScope scope(*d_, StepKind::Source::Discard, false);
    const Document& doc = d_->doc;
    p = clampPos(doc, p);
    std::string_view t = doc.text(p.line);
    // A press between words picks the next word on the line. In "foo  bar" a press at column 5
    // moves on to byte 5, and columns 6 to 9 are selected.
    auto at = std::min<std::size_t>(static_cast<std::size_t>(p.col - 1), t.size());
    while (at < t.size() && charClassAt(t, at) != CharClass::Word) ++at;
    // No word follows on this line, so the selection is left empty at p, even if a word stands
    // before it.
    if (at >= t.size()) {
        d_->cur.select(p, p, SelMode::Normal);
        return;
    }
    std::size_t b = at, e = at;
    while (b > 0 && charClassAt(t, b - 1) == CharClass::Word) --b;
    while (e < t.size() && charClassAt(t, e) == CharClass::Word) ++e;
    d_->cur.select(Pos{p.line, static_cast<std::int64_t>(b) + 1},
                   Pos{p.line, static_cast<std::int64_t>(e) + 1}, SelMode::Normal);
}

void Editor::selectLineAt(Pos p) {
    EditScope scope(*d_, StepKind::Source::Discard, false);
    p = clampPos(d_->doc, p);
    std::string_view t = d_->doc.text(p.line);
    const std::size_t b = text::leadingBlanks(t);
    // On a line of blanks only, the trailing blanks start before the leading ones end; max keeps
    // the selection empty instead of reversed. For "  ab " the result is columns 3 to 5.
    const std::size_t e = std::max(b, text::trailingBlanksStart(t));
    d_->cur.select(Pos{p.line, static_cast<std::int64_t>(b) + 1},
                   Pos{p.line, static_cast<std::int64_t>(e) + 1}, SelMode::Normal);
}

void Editor::selectParagraphAt(Pos p) {
    EditScope scope(*d_, StepKind::Source::Discard, false);
    const Document& doc = d_->doc;
    p = clampPos(doc, p);
    if (doc.count() == 0) return;
    auto blank = [&](std::int64_t l) { return text::isBlankText(doc.text(l)); };
    std::int64_t first = p.line, last = p.line;
    // A blank line is selected alone; otherwise the range grows both ways until a blank line or
    // the document's edge.
    if (!blank(p.line)) {
        while (first > 1 && !blank(first - 1)) --first;
        while (last < doc.count() && !blank(last + 1)) ++last;
    }
    d_->cur.select(Pos{first, 1}, last < doc.count() ? Pos{last + 1, 1} : Pos{last, doc.length(last) + 1},
                   SelMode::Normal);
}

std::optional<std::pair<Pos, Pos>> Editor::bracketPair() const {
    const Document& doc = d_->doc;
    const Pos c = d_->cur.caret();
    // The character before the caret is tried first, so it wins when brackets stand on both sides.
    if (c.col > 1) {
        Pos left{c.line, c.col - 1};
        std::string_view t = doc.text(c.line);
        const auto at = static_cast<std::size_t>(left.col - 1);
        if (at < t.size()) {
            // The byte before the caret may be the tail of a multi-byte character, so the position
            // moves back to its first byte.
            left.col = static_cast<std::int64_t>(charStart(t, at)) + 1;
            if (auto q = bracketPartner(doc, left)) return std::make_pair(left, *q);
        }
    }
    if (auto q = bracketPartner(doc, c)) return std::make_pair(c, *q);
    return std::nullopt;
}

}  // namespace zelkon::editor
