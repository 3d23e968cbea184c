// The document: its lines and their change states, the one way to change them, undo and redo.
//
// Every change of the stored text goes through the primitives below: insert and remove text, split and
// join lines, replace many spans of one line, insert and remove whole lines, replace the whole document.
// The document composes the text without undo (TextStore: the lines, their widths and marks, what changed
// for the listener, the raw operations), the undo History and the bookmarks. Only the primitives here
// record undo: each writes its record into the history and then changes the text through the raw
// operations, which undo and redo replay the records with. Bookmarks and other watched line numbers
// follow every shift of lines (LineShift). Lines are numbered from 1 here as everywhere outside the store.
//
// Every change is all or nothing. A primitive makes room for its undo record and prepares what can fail
// before it touches the text, so a primitive that throws has changed nothing. A command made of several
// primitives that throws is taken back by abandonStep(), which replays the open step's records backward;
// undo and redo that throw halfway replay what they did the other way. Either way the text, the change
// states, the bookmarks and both histories are as they were before the call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "editor/core/history.h"
#include "editor/core/line_shift.h"
#include "editor/core/text_store.h"

namespace zelkon::editor {

class Document {
  public:
    Document() { text_.setWatchers(&bookmarks_, nullptr); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    void setWatcher(LineWatcher* w) { text_.setWatchers(&bookmarks_, w); }

    // --- Reading ---------------------------------------------------------------------------------------
    const LineStore& lines() const { return text_.lines(); }
    std::int64_t count() const { return text_.count(); }
    // Stored text of a line; empty outside the document.
    std::string_view text(std::int64_t line) const { return text_.text(line); }
    std::int64_t length(std::int64_t line) const { return static_cast<std::int64_t>(text(line).size()); }
    // The nearest line at or above `line` that holds text, 0 when there is none.
    std::int64_t nonEmptyAtOrAbove(std::int64_t line) const {
        return lines().lastNonEmptyAtOrBefore(line - 1) + 1;
    }
    // Display column (1-based, in cells) of the farthest place the caret may reach: 1024, or one past the
    // widest line if that is wider.
    std::int64_t maxCaretColumn() const { return text_.maxCaretColumn(); }

    // Display cells of a line's stored text (0-based cells and byte offsets, as in columns.h). Long lines
    // keep marks between queries and edits, so that these cost the same far into a line of 100 MB as at
    // its start.
    std::int64_t cellOfByte(std::int64_t line, std::int64_t at) const { return text_.cellOfByte(line, at); }
    std::int64_t byteOfCell(std::int64_t line, std::int64_t cell) const {
        return text_.byteOfCell(line, cell);
    }
    std::int64_t cells(std::int64_t line) const { return text_.cells(line); }
    // A character boundary at or before `cell`, to start drawing or measuring at.
    CellMark boundaryBefore(std::int64_t line, std::int64_t cell) const {
        return text_.boundaryBefore(line, cell);
    }

    // --- The primitives (offsets are 0-based bytes) ----------------------------------------------------
    void insertText(std::int64_t line, std::size_t offset, std::string_view s) {
        replaceText(line, offset, 0, s);
    }
    void removeText(std::int64_t line, std::size_t offset, std::size_t len) {
        replaceText(line, offset, len, {});
    }
    // Cuts the line at offset: the rest becomes a new line below; both are marked Changed.
    void splitLine(std::int64_t line, std::size_t offset);
    // Appends line + 1 to line and removes it; line is marked Changed, bookmarks on line + 1 move up.
    void joinLines(std::int64_t line);
    // Whole lines as one block: they keep delete-all and its undo cheap.
    void insertLines(std::int64_t at, const std::vector<std::string_view>& texts);
    void removeLines(std::int64_t at, std::int64_t n);
    // Replaces the occurrences `spans` of a line (offsets into the line as it stands, increasing, apart)
    // by `with` in one pass over the line; undo and redo replay the line in one pass too, so a line with a
    // million occurrences costs one copy of it. `scale` estimates how many times the records so far the
    // whole run will make, so that the step's buffers grow in few large steps.
    void replaceSpans(std::int64_t line, const std::vector<LineSpan>& spans, std::string_view with,
                      double scale);
    // Puts new lines in place (load, whole-text write, clear): every line unmarked, histories emptied.
    // On failure the document keeps its lines and `lines` is left as it came. `lastStep` (which must not
    // throw) is called with `lines` once nothing can fail any more, right before the swap.
    void replaceAll(LineStore&& lines, const std::function<void(LineStore&)>& lastStep = {});
    // Changed lines become changed-and-saved.
    void markSaved();
    // Lines written while on go into packed chunks (LineStore::setPacking): for whole-document commands.
    void setPacking(bool on) noexcept { text_.setPacking(on); }
    // Gives the pages of the loaded bytes that no line and no undo step reads back to the system: after
    // a command that rewrote or removed many lines, O(lines).
    void giveBackPages() noexcept { history_.giveBackPages(); }
    // Makes sure a line exists, so that a command has a line to work on.
    void ensureLine() {
        if (count() == 0) insertLines(1, {std::string_view()});
    }

    // --- Bookmarks (they move with their lines) --------------------------------------------------------
    std::optional<Pos> bookmark(int n) const { return bookmarks_.get(n); }
    void setBookmark(int n, Pos p) { bookmarks_.set(n, p); }

    // --- Undo and redo ---------------------------------------------------------------------------------
    // A step gathers the records of one edit; `groupable`: it may merge into the previous step of the same
    // kind when it starts where that one left the caret.
    void openStep(StepKind kind, bool groupable, const CursorState& before) {
        history_.openStep(kind, groupable, before);
    }
    // Files the step (if it changed anything) with the cursor state after it. Throws only before it
    // has filed anything; the step is then still open, for abandonStep().
    void closeStep(const CursorState& after) { history_.closeStep(after); }
    // Takes back every change of the open step and drops it; returns the cursor state from before the
    // step, which the caller may move from. If even the way back runs out of memory, the document keeps
    // the whole lines it has and both histories are emptied, since their steps no longer fit the text.
    CursorState& abandonStep() noexcept { return history_.abandonStep(); }
    // Gives back room reserved beyond what the open step recorded (after a large replace-all).
    void trimStep() { history_.trimStep(); }
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }
    // Reverts the newest step and copies the cursor state to restore into `restoreTo`; false when there
    // is no step. On failure the document and both histories are as before.
    bool undo(CursorState& restoreTo) { return history_.undo(restoreTo); }
    bool redo(CursorState& restoreTo) { return history_.redo(restoreTo); }
    // The next step starts a new undo group.
    void closeGroup() { history_.closeGroup(); }

    // --- Change collection for the listener ------------------------------------------------------------
    void startChanges() { text_.startChanges(); }
    const DocumentChanges& changes() const { return text_.changes(); }
    // The line's look changed without a change of its text (held blanks dropped).
    void touch(std::int64_t line) { text_.markDirty(line - 1, line - 1); }

  private:
    void replaceText(std::int64_t line, std::size_t offset, std::size_t len, std::string_view with);
    // Removes lines [at0, at0 + n) by keeping the whole document in the step and putting a copy of the
    // other lines in its place: cheap when few lines stay.
    void removeLinesByHolding(std::int64_t at0, std::int64_t n);

    TextStore text_;
    Bookmarks bookmarks_;
    History history_{text_, bookmarks_};
};

}  // namespace zelkon::editor
