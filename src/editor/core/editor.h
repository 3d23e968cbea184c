// The headless editor: the document, caret, selection, modes, bookmarks, undo, search highlight.
//
// Everything that decides what the text becomes lives here, without Qt. The view (TSynEdit) turns
// events into calls on this class and paints its state; it learns of changes through EditorListener.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/core/commands.h"
#include "editor/core/line_store.h"
#include "editor/core/types.h"

namespace zelkon::editor {

// Told of every change, so that the view repaints only what changed. Lines count from 1, as in Editor.
// It is told from inside the editor's scopes, also while a failed call is taken back: it must not throw.
class EditorListener {
  public:
    virtual ~EditorListener() = default;
    virtual void linesChanged(std::int64_t /*first*/, std::int64_t /*last*/) {}  // text or state, inclusive
    virtual void linesInserted(std::int64_t /*at*/, std::int64_t /*count*/) {}
    virtual void linesDeleted(std::int64_t /*at*/, std::int64_t /*count*/) {}
    virtual void documentReset() {}  // every line replaced (load, whole-text write, clear)
    virtual void caretMoved() {}     // caret, selection or mode changed
    virtual void scrolled() {}       // top line or left column changed
};

class Editor {
  public:
    Editor();
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    void setListener(EditorListener* listener);

    // --- The document -------------------------------------------------------------------------------
    const LineStore& lines() const;
    std::int64_t lineCount() const;
    // Stored text of line n (1-based); blanks held apart are not part of it.
    std::string_view lineText(std::int64_t n) const;
    // Blanks typed at the end of the caret's line and held apart from its stored text.
    std::string_view heldBlanks() const;
    std::int64_t heldBlanksLine() const;  // 0 when nothing is held

    void clear();                         // removes every line (Clear)
    std::string text() const;             // whole-text read: CR LF after every line
    void setText(std::string_view text);  // whole-text write (SplitRule::Text)
    void takeText(std::string&& text);    // the same, taking over the bytes
    // Puts new lines in place in one batch: as a whole-text write, but taking the store as it is.
    // `lastStep`, when given, is called with the new lines once nothing can fail any more, right before
    // they take the old ones' place; it must not throw (RewrittenLines::commit, writing their text).
    void replaceAllLines(LineStore&& lines, const std::function<void(LineStore&)>& lastStep = {});
    void loadFromFile(const std::string& path);  // throws FileError, keeps the document on failure
    void saveToFile(const std::string& path);    // throws FileError; on success markSaved()
    // After a successful save: changed lines become changed-and-saved; the next edit opens a new undo step.
    void markSaved();

    // --- Caret, selection, modes --------------------------------------------------------------------
    Pos caret() const;
    Pos anchor() const;  // the selection's fixed end; equal to caret() without a selection
    bool hasSelection() const;
    SelMode selectionShape() const;  // shape of the current selection
    SelMode selectionMode() const;   // mode for new selections (ecNormalSelect/ecColumnSelect/ecLineSelect)
    bool insertMode() const;
    void setCaret(Pos p);  // drops the selection
    void setSelection(Pos anchor, Pos caret, SelMode shape);
    std::string selectedText() const;
    // Display column (1-based, in cells) of the farthest place the caret may reach: 1024, or one past the
    // widest line if that is wider.
    std::int64_t maxCaretColumn() const;
    // Display cells of line n's stored text: 0-based byte offsets and cells, one cell per byte beyond its
    // end. Long lines keep marks across queries and edits, so these cost the same far into a line of
    // 100 MB as at its start.
    std::int64_t cellOfByte(std::int64_t line, std::int64_t at) const;
    std::int64_t byteOfCell(std::int64_t line, std::int64_t cell) const;
    std::int64_t textCells(std::int64_t line) const;
    // A character boundary (byte, cell) of line n at or before `cell`, near it: where drawing may start.
    std::pair<std::int64_t, std::int64_t> boundaryBefore(std::int64_t line, std::int64_t cell) const;

    // --- The viewport (kept here because paging and scrolling commands move it) ---------------------
    void setViewSize(std::int64_t fullyVisibleRows, std::int64_t visibleCells);
    std::int64_t visibleRows() const;
    std::int64_t topLine() const;        // 1-based
    std::int64_t maxTopLine() const;     // the farthest top line: the view never scrolls past the last line
    void setTopLine(std::int64_t line);  // clamped to [1, maxTopLine()]
    std::int64_t leftCell() const;       // 0-based first display cell shown
    // The farthest left cell sideways scrolling reaches: the farthest caret column still fills the view.
    std::int64_t maxLeftCell() const;
    void setLeftCell(std::int64_t cell);  // at least 0
    void scrollCells(std::int64_t by);    // sideways by `by` cells, kept within [0, maxLeftCell()]
    void scrollCaretIntoView();

    // --- Commands -----------------------------------------------------------------------------------
    // Runs one key command. Clipboard commands (ecCopy, ecCut, ecPaste) are run by the view through
    // cutSelection() and paste(), since the clipboard is the platform's.
    void execute(Command c);
    void typeText(std::string_view utf8);  // characters typed: insert or overwrite at the caret
    std::string cutSelection();            // removes the selection as one undo step, returns its text
    void paste(std::string_view text, SelMode shape);
    void insertAt(Pos p, std::string_view text);  // middle button: insert there, caret there, no selection

    // Mouse. A press puts the caret at p (starting a selection there); shift extends from the anchor.
    void mousePress(Pos p, bool shift);
    void mouseDrag(Pos p);
    void selectWordAt(Pos p);
    void selectLineAt(Pos p);
    void selectParagraphAt(Pos p);

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();

    // --- Composite edits (replace-all): one undo step, one notification burst at the end -----------
    // Every edit made while a Compound is open joins one undo step, and the listener hears of them all
    // when it closes. Left by an exception, it takes them all back. While one is open, loading a document
    // and undo or redo cannot run: they throw std::logic_error.
    class Compound {
      public:
        explicit Compound(Editor& e);
        ~Compound() noexcept(false);
        Compound(const Compound&) = delete;
        Compound& operator=(const Compound&) = delete;

      private:
        Editor& e_;
        int exceptions_;
    };
    // Replaces the bytes from `from` up to `to` (both inside the text) by `text`; an ordinary edit.
    void replaceRange(Pos from, Pos to, std::string_view text);

    // --- Brackets and bookmarks ---------------------------------------------------------------------
    // The bracket or quote pair at the caret to draw bold, if any (positions of the two characters).
    std::optional<std::pair<Pos, Pos>> bracketPair() const;
    std::optional<Pos> bookmark(int n) const;

    // --- Search highlight and replace-all -----------------------------------------------------------
    void setHighlightSearch(std::string_view text, SearchOptions options);
    std::string_view highlightText() const;
    SearchOptions highlightOptions() const;
    // Occurrences to draw on lines [first, last] (1-based), found with the highlight's rules.
    std::vector<Match> highlightMatches(std::int64_t first, std::int64_t last) const;
    // The same, keeping only occurrences that touch byte columns [firstCol, lastCol] of those lines: a
    // view passing the columns on screen gets a screenful even from a line of 100 MB full of occurrences.
    std::vector<Match> highlightMatches(std::int64_t first, std::int64_t last, std::int64_t firstCol,
                                        std::int64_t lastCol) const;
    int searchReplaceEx(std::string_view search, std::string_view replace, SearchOptions options, Pos start);

    struct Impl;  // the core's own parts (editor_impl.h); opaque outside the core

  private:
    std::unique_ptr<Impl> d_;
};

}  // namespace zelkon::editor
