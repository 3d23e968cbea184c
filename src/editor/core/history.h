// Undo and redo: the open step that the document's primitives record into, the two rings of filed steps,
// merging a step into the one before, and replaying steps through the text's raw operations.
//
// A replay that throws halfway replays what it did the other way, so the text and both rings are as they
// were before the call; if even that fails, the rings no longer fit the text and are emptied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "editor/core/line_shift.h"
#include "editor/core/text_store.h"
#include "editor/core/undo.h"

namespace zelkon::editor {

inline constexpr std::size_t kMaxUndo = 1024;
// A step or command that rewrites or removes this many lines packs the lines it writes and gives back
// the pages of the loaded bytes left unread.
inline constexpr std::uint64_t kManyLines = 4096;

class History {
  public:
    // A step that is abandoned or fails to replay puts `bookmarks` back as they were before it.
    History(TextStore& text, Bookmarks& bookmarks) : text_(text), bookmarks_(bookmarks) {}
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // --- Recording (the document's primitives) ---------------------------------------------------------
    // Room for one more record with `bytes` bytes of text and for filing the step: may throw, so it comes
    // before any change.
    void prepareRecord(std::size_t bytes);
    // Appends a record in the room prepareRecord() made; dropRecord() takes it back when the change fails.
    UndoRecord& record(UndoRecord::Kind kind, std::int64_t line0);
    void dropRecord(std::size_t bytesBefore) noexcept;
    UndoStep& pending() { return pending_; }

    // --- Steps (see Document) --------------------------------------------------------------------------
    void openStep(StepKind kind, bool groupable, const CursorState& before);
    void closeStep(const CursorState& after);
    CursorState& abandonStep() noexcept;
    void trimStep();
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    bool undo(CursorState& restoreTo) { return travel(undo_, redo_, false, restoreTo); }
    bool redo(CursorState& restoreTo) { return travel(redo_, undo_, true, restoreTo); }
    void closeGroup() { groupOpen_ = false; }
    // Empties both rings: their steps no longer fit the text.
    void clear() noexcept;
    // Gives back the pages of the loaded bytes that neither the text nor a step's held lines read.
    void giveBackPages() noexcept;

    // --- Applying records through the text's raw operations --------------------------------------------
    // Rewrites the line `cur` (the text of the records' line) for the Replace records [first, last] (in
    // recorded order, each right of the one before's new text) in one pass: forward puts their new texts
    // in, backward their old ones.
    void rewriteRun(std::string_view cur, const UndoRecord* first, const UndoRecord* last,
                    const std::string& arena, bool forward);
    // Rewrites one line of a ReplaceInLines record, whose state before was `state`; `at` points at its
    // entry after the head and is moved past it.
    // With `origin`, backward, the old line goes back to offset originAt of the step's loaded bytes.
    // Gives the line's length before and after.
    struct Lengths {
        std::size_t before = 0;
        std::size_t after = 0;
    };
    Lengths rewriteInLine(std::int64_t line0, ChangeState state, const char*& at, const UndoRecord& r,
                          std::string_view with, bool forward, const UndoStep* origin,
                          std::uint64_t originAt);
    // Puts back the lines of a block record; with `pin` (the arena, shared) the lines refer to the arena.
    void putRecordedLines(const UndoRecord& r, const std::string& arena, bool withStates,
                          const std::shared_ptr<const std::string>& pin);

  private:
    // Replays the newest step of `from` (forward for redo, backward for undo) and moves it onto `to`.
    bool travel(StepHistory& from, StepHistory& to, bool forward, CursorState& restoreTo);
    // Shares a step's arena with the store when the step puts many lines back, so that they cost no copy.
    static void pinIfLarge(UndoStep& step);
    // Replays records [lo, hi) of a step; `done` follows the progress, run by run: forward, [lo, done)
    // are replayed; backward, [done, hi) are.
    void replay(const UndoStep& step, bool forward, std::size_t lo, std::size_t hi, std::size_t& done);
    // Replays a whole step; on failure replays what it did the other way and rethrows.
    void replayWhole(const UndoStep& step, bool forward);
    void apply(const UndoRecord& r, const UndoStep& step, bool forward);
    // Replays a ReplaceInLines record line by line; a failure puts back the lines it rewrote.
    void replayInLines(const UndoRecord& r, const UndoStep& step, bool forward);

    TextStore& text_;
    Bookmarks& bookmarks_;
    Bookmarks::Marks bookmarksAtOpen_;
    // Newest at the back. Room for kMaxUndo + 1 steps is reserved before the first change, so that filing
    // a step or moving it to the other history never allocates.
    StepHistory undo_{kMaxUndo};
    StepHistory redo_{kMaxUndo};
    UndoStep pending_;
    bool groupOpen_ = false;  // the newest undo step may still take in the next step of its kind
    // A replay failed and could not take back its own part: the histories no longer fit the text.
    bool historyBroken_ = false;
};

}  // namespace zelkon::editor
