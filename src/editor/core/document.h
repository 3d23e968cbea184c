// The document: its lines and their change states, the one way to change them, undo and redo.
//
// Every change of the stored text goes through the primitives below: insert and remove text, split and
// join lines, replace many spans of one line, insert and remove whole lines, replace the whole document.
// They are the one place that records undo, sets change states, moves bookmarks and watched line numbers
// and collects what changed for the listener. Undo and redo replay the records through the same storage
// code. Lines are numbered from 1 here as everywhere outside the store.
//
// Every change is all or nothing. A primitive makes room for its undo record and prepares what can fail
// before it touches the text, so a primitive that throws has changed nothing. A command made of several
// primitives that throws is taken back by abandonStep(), which replays the open step's records backward;
// undo and redo that throw halfway replay what they did the other way. Either way the text, the change
// states, the bookmarks and both histories are as they were before the call.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/columns.h"
#include "editor/core/line_shift.h"
#include "editor/core/line_store.h"
#include "editor/core/undo.h"

namespace zelkon::editor {

inline constexpr std::size_t kMaxUndo = 1024;
inline constexpr std::int64_t kMaxLeftChar = 1024;

// Lines changed since the collection started (1-based; first > last when none).
struct DocumentChanges {
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t last = 0;
    std::int64_t structureFrom = std::numeric_limits<std::int64_t>::max();  // first line inserted or removed
    std::int64_t countAtStart = 0;
    bool reset = false;  // every line was replaced
};

class Document {
  public:
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    void setWatcher(LineWatcher* w) { watcher_ = w; }

    // --- Reading ---------------------------------------------------------------------------------------
    const LineStore& lines() const { return lines_; }
    std::int64_t count() const { return lines_.count(); }
    // Stored text of a line; empty outside the document.
    std::string_view text(std::int64_t line) const {
        return line >= 1 && line <= lines_.count() ? lines_.line(line - 1) : std::string_view();
    }
    std::int64_t length(std::int64_t line) const { return static_cast<std::int64_t>(text(line).size()); }
    // The nearest line at or above `line` that holds text, 0 when there is none.
    std::int64_t nonEmptyAtOrAbove(std::int64_t line) const {
        return lines_.lastNonEmptyAtOrBefore(line - 1) + 1;
    }
    // Display column (1-based, in cells) of the farthest place the caret may reach: 1024, or one past the
    // widest line if that is wider.
    std::int64_t maxCaretColumn() const;

    // Display cells of a line's stored text (0-based cells and byte offsets, as in columns.h). Long lines
    // keep marks between queries and edits, so that these cost the same far into a line of 100 MB as at
    // its start.
    std::int64_t cellOfByte(std::int64_t line, std::int64_t at) const;
    std::int64_t byteOfCell(std::int64_t line, std::int64_t cell) const;
    std::int64_t cells(std::int64_t line) const;
    // A character boundary at or before `cell`, to start drawing or measuring at.
    CellMark boundaryBefore(std::int64_t line, std::int64_t cell) const;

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
    // On failure the document keeps its lines and `lines` is left as it came.
    void replaceAll(LineStore&& lines);
    // Changed lines become changed-and-saved.
    void markSaved();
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
    void openStep(StepKind kind, bool groupable, const CursorState& before);
    // Files the step (if it changed anything) with the cursor state after it. Throws only before it
    // has filed anything; the step is then still open, for abandonStep().
    void closeStep(const CursorState& after);
    // Takes back every change of the open step and drops it; returns the cursor state from before the
    // step, which the caller may move from. If even the way back runs out of memory, the document keeps
    // the whole lines it has and both histories are emptied, since their steps no longer fit the text.
    CursorState& abandonStep() noexcept;
    // Gives back room reserved beyond what the open step recorded (after a large replace-all).
    void trimStep();
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // Reverts the newest step and copies the cursor state to restore into `restoreTo`; false when there
    // is no step. On failure the document and both histories are as before.
    bool undo(CursorState& restoreTo);
    bool redo(CursorState& restoreTo);
    // The next step starts a new undo group.
    void closeGroup() { groupOpen_ = false; }

    // --- Change collection for the listener ------------------------------------------------------------
    void startChanges();
    const DocumentChanges& changes() const { return changes_; }
    // The line's look changed without a change of its text (held blanks dropped).
    void touch(std::int64_t line) { markDirty(line - 1, line - 1); }

  private:
    void replaceText(std::int64_t line, std::size_t offset, std::size_t len, std::string_view with);
    // Room for one more record with `bytes` bytes of text and for filing the step: may throw, so it comes
    // before any change.
    void prepareRecord(std::size_t bytes);
    // Appends a record in the room prepareRecord() made; dropRecord() takes it back when the change fails.
    UndoRecord& record(UndoRecord::Kind kind, std::int64_t line0);
    void dropRecord(std::size_t bytesBefore) noexcept;

    // Storage: the only code that changes the store, used by the primitives and by undo and redo.
    void rewriteRun(std::string_view cur, const UndoRecord* first, const UndoRecord* last,
                    const std::string& arena, bool forward);
    void cutLine(std::int64_t line0, std::size_t offset, ChangeState head, ChangeState tail);
    // Cuts line0 to its first n bytes in place.
    void cutEnd(std::int64_t line0, std::size_t n) noexcept;
    void glueLines(std::int64_t line0, ChangeState s);
    void putLine(std::int64_t at0, std::string_view text, ChangeState s);
    // Bookkeeping after lines came or went: notifications, bookmarks, marks and the watcher follow.
    void linesShifted(const LineShift& s) noexcept;
    // Puts back the lines of a block record; with `pin` (the arena, shared) the lines refer to the arena.
    void putRecordedLines(const UndoRecord& r, const std::string& arena, bool withStates,
                          const std::shared_ptr<const std::string>& pin);
    // Shares a step's arena with the store when the step puts many lines back, so that they cost no copy.
    // Replays the newest step of `from` (forward for redo, backward for undo) and moves it onto `to`.
    bool travel(StepHistory& from, StepHistory& to, bool forward, CursorState& restoreTo);
    static void pinIfLarge(UndoStep& step);
    // `intoAbove`: the lines' text went into the line above (a join).
    void dropLines(std::int64_t at0, std::int64_t n, bool intoAbove = false);
    // Removes lines [at0, at0 + n) by keeping the whole document in the step and putting a copy of the
    // other lines in its place: cheap when few lines stay.
    void takeLines(std::int64_t at0, std::int64_t n);
    bool fewStay(std::int64_t at0, std::int64_t n) const;
    // Swaps the document with the held one of a TakeLines record; `removing`: the lines go out.
    void swapHeld(const UndoRecord& r, HeldLines& other, bool removing) noexcept;
    // Replays a ReplaceInLines record line by line; a failure puts back the lines it rewrote.
    void replayInLines(const UndoRecord& r, const std::string& arena, bool forward);
    // Rewrites one line of a ReplaceInLines record, whose state before was `state`; `at` points at its
    // entry after the head and is moved past it.
    void rewriteInLine(std::int64_t line0, ChangeState state, const char*& at, const UndoRecord& r,
                       std::string_view with, bool forward);
    // Replaces line i by `text`, which keeps the line's first `samePrefix` bytes.
    void setLine(std::int64_t i, std::string_view text, std::size_t samePrefix);
    // Replaces bytes [offset, offset + len) of line i by `with` (which lies outside the lines) in place.
    void editLine(std::int64_t i, std::size_t offset, std::size_t len, std::string_view with);
    void setState(std::int64_t i, ChangeState s);
    // Replays records [lo, hi) of a step; `done` follows the progress, run by run: forward, [lo, done)
    // are replayed; backward, [done, hi) are.
    void replay(const UndoStep& step, bool forward, std::size_t lo, std::size_t hi, std::size_t& done);
    // Replays a whole step; on failure replays what it did the other way and rethrows.
    void replayWhole(const UndoStep& step, bool forward);
    // After a failed way back: the histories no longer fit the text.
    void forgetHistories() noexcept;
    void apply(const UndoRecord& r, const UndoStep& step, bool forward);

    void markDirty(std::int64_t first0, std::int64_t last0);
    void markStructure(std::int64_t at0) {
        changes_.structureFrom = std::min(changes_.structureFrom, at0 + 1);
    }
    static std::int64_t wideCells(std::string_view t);
    static std::int64_t wideOnly(std::int64_t cells) { return cells >= kMaxLeftChar ? cells : 0; }
    // wideCells of line i as it stands, from its marks when it is long.
    std::int64_t wideCellsOf(std::int64_t i) const;
    void noteLength(std::int64_t oldWide, std::int64_t newWide);

    // Marks of the long lines asked about lately (0-based line, marks); nullptr for a short line, or when
    // there is no memory for them (the caller then measures the line itself).
    CellMarks* marksOf(std::int64_t i, std::size_t size) const noexcept;
    CellMarks* findMarks(std::int64_t i) const noexcept;
    // Line i is to become `text`, which keeps its first `samePrefix` bytes: its width, measured from the
    // marks that stay valid (-1 when the line has none), and a boundary near its end to keep as a mark.
    std::int64_t measureChange(std::int64_t i, std::string_view text, std::size_t samePrefix,
                               CellMark& tip) const;
    void marksChanged(std::int64_t i, std::size_t samePrefix, std::int64_t width, CellMark tip) noexcept;
    // A line's new text measured before the store changes: its cells (-1 when it has no marks), its
    // caret-limit width and the mark at its tip.
    struct NewWidth {
        std::int64_t cells = -1;
        std::int64_t wide = 0;
        CellMark tip;
    };
    NewWidth measureNew(std::int64_t i, std::string_view text, std::size_t samePrefix) const;
    // After line i changed from a width of oldWide to w: the caret limit, the marks and the repaint follow.
    void widthChanged(std::int64_t i, std::size_t samePrefix, std::int64_t oldWide, const NewWidth& w);
    void marksShifted(const LineShift& s) noexcept;

    LineStore lines_;
    LineWatcher* watcher_ = nullptr;
    Bookmarks bookmarks_;

    // Newest at the back. Room for kMaxUndo + 1 steps is reserved before the first change, so that filing
    // a step or moving it to the other history never allocates.
    StepHistory undo_{kMaxUndo};
    StepHistory redo_{kMaxUndo};
    UndoStep pending_;
    bool groupOpen_ = false;  // the newest undo step may still take in the next step of its kind
    Bookmarks::Marks bookmarksAtOpen_;

    // A replay failed and could not take back its own part: the histories no longer fit the text.
    bool historyBroken_ = false;

    DocumentChanges changes_;
    std::string scratch_;  // the line being rebuilt

    // Display widths of lines of at least kMaxLeftChar cells, counted lazily (the first query scans once).
    mutable bool longKnown_ = false;
    mutable std::map<std::uint64_t, std::int64_t> longLengths_;

    struct LineMarks {
        std::int64_t line0;
        CellMarks marks;
    };
    static constexpr std::size_t kMarkedLines = 32;
    mutable std::vector<LineMarks> marks_;  // the newest at the back
};

}  // namespace zelkon::editor
