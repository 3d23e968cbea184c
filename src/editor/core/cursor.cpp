/*
 * Keeps the caret, the selection's anchor and shape, the display cell that line moves aim for, and
 * blanks held for one line outside the document's text. Held blanks belong to the caret's line:
 * collapseTo, extendTo and select end in settle(), which drops them once the caret is elsewhere.
 * These methods also reset the goal cell to -1, meaning none. Saved states carry neither the goal
 * cell nor the selection and insert modes.
 */
#include "editor/core/cursor.h"

#include <algorithm>

#include "editor/core/position.h"

namespace zelkon::editor {

void Cursor::settle() {
    if (heldLine_ != 0 && heldLine_ != caret_.line) {
        // Touched first, since dropHeld resets heldLine_ to 0.
        doc_.touch(heldLine_);
        dropHeld();
    }
}

void Cursor::collapseTo(Pos p) {
    caret_ = anchor_ = p;
    goalCell_ = -1;
    settle();
}

void Cursor::extendTo(Pos p, SelMode shape) {
    caret_ = p;
    goalCell_ = -1;
    shape_ = shape;
    settle();
}

void Cursor::select(Pos anchor, Pos caret, SelMode shape) {
    anchor_ = anchor;
    caret_ = caret;
    goalCell_ = -1;
    shape_ = shape;
    settle();
}

void Cursor::setMode(SelMode m) {
    mode_ = m;
    shape_ = m;
    ++modeChanges_;
}

void Cursor::toggleInsertMode() {
    insertMode_ = !insertMode_;
    ++modeChanges_;
}

void Cursor::shiftColumns(std::int64_t line, std::size_t at, std::int64_t by) {
    // `at` is a byte offset from 0 while columns start at 1; an end exactly at the offset moves
    // too.
    for (Pos* p : {&caret_, &anchor_})
        if (p->line == line && p->col - 1 >= static_cast<std::int64_t>(at))
            p->col = std::max<std::int64_t>(1, p->col + by);
    goalCell_ = -1;
}

void Cursor::clampToDocument() {
    const Pos before = caret_;
    caret_ = clampPos(doc_, caret_);
    if (caret_ != before) goalCell_ = -1;
    anchor_ = clampPos(doc_, anchor_);
    settle();
}

void Cursor::reset() {
    caret_ = anchor_ = Pos{1, 1};
    goalCell_ = -1;
    // The chosen selection mode outlives a reset.
    shape_ = mode_;
    dropHeld();
}

std::string Cursor::takeHeld(std::int64_t line) {
    if (heldLine_ != line || line == 0) return {};
    std::string h = std::move(held_);
    dropHeld();
    return h;
}

void Cursor::holdFront(std::string_view blanks) {
    if (blanks.empty()) return;
    if (heldLine_ == caret_.line)
        held_.insert(0, blanks);
    else
        held_.assign(blanks);
    heldLine_ = caret_.line;
}

void Cursor::holdBack(std::string_view blanks) {
    if (blanks.empty()) return;
    if (heldLine_ != caret_.line) held_.clear();
    held_.append(blanks);
    heldLine_ = caret_.line;
}

void Cursor::eraseHeld(std::size_t at, std::size_t n) {
    if (heldLine_ == 0 || at >= held_.size()) return;
    held_.erase(at, n);
    if (held_.empty()) {
        doc_.touch(heldLine_);
        dropHeld();
    }
}

void Cursor::dropHeld() {
    heldLine_ = 0;
    held_.clear();
}

void Cursor::saveState(CursorState& into) const {
    into.caret = caret_;
    into.anchor = anchor_;
    into.shape = shape_;
    into.heldLine = heldLine_;
    into.held.assign(held_);
}

void Cursor::restore(const CursorState& s) {
    caret_ = s.caret;
    anchor_ = s.anchor;
    goalCell_ = -1;
    shape_ = s.shape;
    heldLine_ = s.heldLine;
    held_ = s.held;
}

void Cursor::restore(CursorState&& s) noexcept {
    caret_ = s.caret;
    anchor_ = s.anchor;
    goalCell_ = -1;
    shape_ = s.shape;
    heldLine_ = s.heldLine;
    // Swapping avoids an allocation, which keeps this overload noexcept; the passed state is left
    // with the old blanks.
    held_.swap(s.held);
}

void Cursor::linesShifted(const LineShift& s) noexcept {
    if (s.removes(heldLine_))
        dropHeld();
    else
        heldLine_ = s.map(heldLine_);
}

}  // namespace zelkon::editor
