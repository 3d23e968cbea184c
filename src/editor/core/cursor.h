// The caret, the selection and its modes, insert mode, and the blanks held apart at the caret's line.
//
// Blanks typed at the end of a line are kept out of its stored text until something follows them. They
// are only ever held at the caret's line and never empty: a method that moves the caret off their line
// drops them, one that empties them forgets the line, and removing the line drops them too (the cursor
// watches the document's lines for that).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/core/document.h"

namespace zelkon::editor {

class Cursor : public LineWatcher {
  public:
    explicit Cursor(Document& doc) : doc_(doc) {}
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    Pos caret() const { return caret_; }
    Pos anchor() const { return anchor_; }
    bool hasSelection() const { return caret_ != anchor_; }
    SelMode shape() const { return shape_; }  // shape of the current selection
    SelMode mode() const { return mode_; }    // shape new selections take
    bool insertMode() const { return insertMode_; }
    // Counts mode changes, so that a caller can tell whether one happened.
    std::uint64_t modeChanges() const { return modeChanges_; }

    // Caret and anchor to p (no selection); the shape stays.
    void collapseTo(Pos p);
    // The same, and the shape becomes the mode's.
    void moveTo(Pos p) {
        collapseTo(p);
        shape_ = mode_;
    }
    // Only the caret moves: the selection reaches from the anchor to p.
    void extendTo(Pos p, SelMode shape);
    void select(Pos anchor, Pos caret, SelMode shape);
    void setShape(SelMode s) { shape_ = s; }
    void setMode(SelMode m);
    void toggleInsertMode();
    // Moves caret and anchor on `line` at or right of byte `at` by `by` columns (text inserted or
    // removed before them), never left of column 1.
    void shiftColumns(std::int64_t line, std::size_t at, std::int64_t by);
    // Keeps caret and anchor inside the document's lines and off the inner bytes of characters.
    void clampToDocument();

    // The display cell that line moves keep (the caret may stand left of it, at the character that covers
    // it); -1 when none is kept. Every change of the caret forgets it; a line move sets it again afterwards.
    std::int64_t goalCell() const { return goalCell_; }
    void keepGoalCell(std::int64_t cell) { goalCell_ = cell; }
    void forgetGoalCell() { goalCell_ = -1; }
    // Caret (1, 1), no selection, no held blanks.
    void reset();

    // --- Held blanks -----------------------------------------------------------------------------------
    std::int64_t heldLine() const { return heldLine_; }  // 0 when nothing is held
    std::string_view held() const { return held_; }
    // The held blanks if they belong to `line`, else nothing.
    std::string_view heldAt(std::int64_t line) const {
        return line == heldLine_ ? std::string_view(held_) : std::string_view();
    }
    // Takes the held blanks of `line` out (the caller decides their fate); empty when none are held there.
    std::string takeHeld(std::int64_t line);
    // Holds blanks at the caret's line: before those already held there, or after them.
    void holdFront(std::string_view blanks);
    void holdBack(std::string_view blanks);
    // Removes up to n held bytes from offset at.
    void eraseHeld(std::size_t at, std::size_t n);
    void dropHeld();

    // Copies what an undo step restores into `into`, reusing its buffer.
    void saveState(CursorState& into) const;
    void restore(const CursorState& s);
    // The same without allocating: the held blanks are swapped in, `s` keeps the old ones.
    void restore(CursorState&& s) noexcept;

    // LineWatcher: the held line moves with its text and goes with it.
    void linesShifted(const LineShift& s) noexcept override;

  private:
    // Drops the held blanks when the caret left their line, repainting it.
    void settle();

    Document& doc_;
    Pos caret_{1, 1};
    Pos anchor_{1, 1};
    SelMode shape_ = SelMode::Normal;
    SelMode mode_ = SelMode::Normal;
    bool insertMode_ = true;
    std::uint64_t modeChanges_ = 0;
    std::int64_t goalCell_ = -1;
    std::int64_t heldLine_ = 0;
    std::string held_;
};

}  // namespace zelkon::editor
