// The document's text without undo: its lines and their change states, the long lines' widths and display
// marks, the lines changed for the listener, and the raw operations that change them. Nothing here
// records undo; the document's primitives record it and then call these, and undo and redo replay the
// records through them too. Readers take 1-based line numbers as everywhere outside the store; the raw
// operations take the store's 0-based indices.
//
// Every raw operation changes the text whole or throws before changing it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/columns.h"
#include "editor/core/line_shift.h"
#include "editor/core/line_store.h"
#include "editor/core/undo.h"

namespace zelkon::editor {

inline constexpr std::int64_t kMaxLeftChar = 1024;

// Lines changed since the collection started (1-based; first > last when none).
struct DocumentChanges {
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t last = 0;
    std::int64_t structureFrom = std::numeric_limits<std::int64_t>::max();  // first line inserted or removed
    std::int64_t countAtStart = 0;
    bool reset = false;  // every line was replaced
};

class TextStore {
  public:
    TextStore() = default;
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    // Told of every shift of lines, after the text's own marks followed it.
    void setWatchers(LineWatcher* first, LineWatcher* second) { watchers_ = {first, second}; }

    // --- Reading ---------------------------------------------------------------------------------------
    const LineStore& lines() const { return lines_; }
    std::int64_t count() const { return lines_.count(); }
    // Stored text of a line; empty outside the document.
    std::string_view text(std::int64_t line) const {
        return line >= 1 && line <= lines_.count() ? lines_.line(line - 1) : std::string_view();
    }
    std::int64_t maxCaretColumn() const;
    // Display cells of a line's text (see Document).
    std::int64_t cellOfByte(std::int64_t line, std::int64_t at) const;
    std::int64_t byteOfCell(std::int64_t line, std::int64_t cell) const;
    std::int64_t cells(std::int64_t line) const;
    CellMark boundaryBefore(std::int64_t line, std::int64_t cell) const;
    // Whether removing lines [at0, at0 + n) is cheaper by keeping the whole text aside (rawSwapHeld).
    bool fewStay(std::int64_t at0, std::int64_t n) const;

    // --- Change collection for the listener ------------------------------------------------------------
    void startChanges();
    const DocumentChanges& changes() const { return changes_; }
    void markDirty(std::int64_t first0, std::int64_t last0);

    // --- Raw operations: no undo -----------------------------------------------------------------------
    // Replaces line i by `text`, which keeps the line's first `samePrefix` bytes.
    void rawSetLine(std::int64_t i, std::string_view text, std::size_t samePrefix);
    // Puts line i back as a view of the loaded bytes at `at` (LineStore::setLineAt).
    void rawSetLineAt(std::int64_t i, std::string_view text, const std::shared_ptr<const void>& owner,
                      sys::PageBuffer* pages, std::size_t at);
    // Lets patch(bytes, size) write over line i's bytes where they lie, keeping its length, gives the line
    // state s and measures it again; false, with nothing changed, where the line's bytes cannot be
    // written in place (LineStore::bytesInPlace). patch must not throw.
    template <class Patch>
    bool rawPatchLine(std::int64_t i, ChangeState s, Patch&& patch);
    // Replaces bytes [offset, offset + len) of line i by `with` (which lies outside the lines) in place.
    void rawEditLine(std::int64_t i, std::size_t offset, std::size_t len, std::string_view with);
    // Cuts line i to its first n bytes in place.
    void rawCutEnd(std::int64_t i, std::size_t n) noexcept;
    void rawSetState(std::int64_t i, ChangeState s);
    // Cuts line i at offset: the rest becomes a new line below.
    void rawSplit(std::int64_t i, std::size_t offset, ChangeState head, ChangeState tail);
    // Appends line i + 1 to line i and removes it; numbers kept on line i + 1 go to line i.
    void rawJoin(std::int64_t i, ChangeState s);
    void rawInsertLine(std::int64_t at0, std::string_view text, ChangeState s);
    // Puts the lines of `source` in at at0; with `pin` the lines refer to that shared text.
    void rawInsertLines(std::int64_t at0, LineSource& source, const std::shared_ptr<const std::string>& pin);
    // `intoAbove`: the lines' text went into the line above (a join).
    void rawRemoveLines(std::int64_t at0, std::int64_t n, bool intoAbove = false);
    // The whole text without lines [at0, at0 + n), to swap in by rawSwapHeld.
    std::unique_ptr<HeldLines> rawHoldOthers(std::int64_t at0, std::int64_t n) const;
    // Swaps the text with a held one that lacks (`removing`) or adds lines [at0, at0 + n).
    void rawSwapHeld(std::int64_t at0, std::int64_t n, HeldLines& other, bool removing) noexcept;
    // Puts new lines in place, every line unmarked; on failure the text keeps its lines. `lastStep`
    // (which must not throw) is called with `lines` after everything that may fail, right before the swap.
    void rawReplaceAll(LineStore&& lines, const std::function<void(LineStore&)>& lastStep = {});
    // Changed lines become changed-and-saved; allocates nothing.
    void rawMarkSaved();

    void setPacking(bool on) noexcept { lines_.setPacking(on); }
    void compactViews() noexcept { lines_.compactViews(); }
    // See LineStore::giveBackPages: the text stays as it is.
    void giveBackPages(PageUse& use) noexcept { lines_.giveBackPages(use); }

    // The line being rebuilt, kept between calls.
    std::string& scratch() { return scratch_; }

  private:
    void linesShifted(const LineShift& s) noexcept;
    void markStructure(std::int64_t at0) {
        changes_.structureFrom = std::min(changes_.structureFrom, at0 + 1);
    }
    static std::int64_t wideCells(std::string_view t);
    static std::int64_t wideOnly(std::int64_t cells) { return cells >= kMaxLeftChar ? cells : 0; }
    // wideCells of line i as it stands, from its marks when it is long.
    std::int64_t wideCellsOf(std::int64_t i) const { return wideCellsOf(i, lines_.line(i)); }
    // The same for t, the text of line i.
    std::int64_t wideCellsOf(std::int64_t i, std::string_view t) const;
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
    std::array<LineWatcher*, 2> watchers_{};
    DocumentChanges changes_;
    std::string scratch_;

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

template <class Patch>
bool TextStore::rawPatchLine(std::int64_t i, ChangeState s, Patch&& patch) {
    std::size_t length = 0;
    char* bytes = lines_.bytesInPlace(i, s, length);
    if (bytes == nullptr) return false;
    const std::int64_t oldWide = longKnown_ ? wideCellsOf(i, {bytes, length}) : 0;
    patch(bytes, length);
    widthChanged(i, 0, oldWide, measureNew(i, {bytes, length}, 0));
    return true;
}

}  // namespace zelkon::editor
