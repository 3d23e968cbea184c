// Internal state of Editor, shared by the source files that implement it. Not for use outside the core.
//
// Every change of the stored text goes through the primitives below (replaceInLine, splitLine, joinLines,
// insertLine, removeLine). They are the one place that records undo atoms, sets line change states, moves
// bookmarks and collects the range to report to the listener. Commands are built from them inside an
// edit scope (beginEdit/endEdit, or Editor::beginCompound/endCompound), which turns the recorded atoms into
// one undo step.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/editor.h"
#include "editor/core/text.h"

namespace zelkon::editor {

// One recorded change. Texts live in the owning step's byte arena, so an atom never allocates.
struct UndoAtom {
    enum Kind : std::uint8_t {
        Replace,     // line: bytes [off, off+oldLen) became the new text (newLen bytes); s1 = state before
        Split,       // line split at off into line and line+1; s1 = state of line before
        Join,        // line+1 appended to line, off = former length of line; s1, s2 = states before
        InsertLine,  // a line inserted at index line (text newLen bytes), in state s1
        RemoveLine,  // the line at index line removed (text oldLen bytes), it was in state s1
        InsertLines,  // `off` lines inserted at index line, all Changed; arena: per line u32 length, bytes
        RemoveLines,  // `off` lines removed at index line; arena: per line u32 length, u8 state, bytes
    };
    Kind kind = Replace;
    ChangeState s1 = ChangeState::None;
    ChangeState s2 = ChangeState::None;
    std::int64_t line = 0;  // 0-based
    std::uint64_t off = 0;
    std::uint64_t text = 0;  // offset of the old text in the arena; the new text follows it
    std::uint32_t oldLen = 0;
    std::uint32_t newLen = 0;
};

// Caret, selection and held blanks: what a step restores around its atoms.
struct EditSnapshot {
    Pos caret;
    Pos anchor;
    SelMode shape = SelMode::Normal;
    std::int64_t heldLine = 0;
    std::string held;
};

struct UndoStep {
    std::vector<UndoAtom> atoms;
    std::string bytes;  // arena of the atoms' texts
    EditSnapshot before;
    EditSnapshot after;
    int kind = 0;  // the command that made it; steps of equal kind may merge (see groupable)
    bool groupable = false;
};

// Kinds of steps that are no key command.
inline constexpr int kKindTyping = 1000;
inline constexpr int kKindCompound = 1001;
inline constexpr int kKindDiscard = 1002;
inline constexpr int kKindOther = 1003;
inline constexpr int kKindPaste = 1004;

inline constexpr std::size_t kMaxUndo = 1024;
inline constexpr std::int64_t kMaxLeftChar = 1024;

struct Editor::Impl {
    LineStore lines;
    EditorListener* listener = nullptr;

    Pos caret{1, 1};
    Pos anchor{1, 1};
    SelMode selShape = SelMode::Normal;
    SelMode selMode = SelMode::Normal;
    bool insertMode = true;

    std::int64_t topLine = 1;
    std::int64_t leftCell = 0;
    std::int64_t rows = 1;
    std::int64_t cells = 80;

    std::array<std::optional<Pos>, 10> bookmarks;

    std::string highlightText;
    SearchOptions highlightOptions = 0;

    // Blanks typed at the end of line heldLine (1-based, 0 = none), kept out of its stored text.
    std::int64_t heldLine = 0;
    std::string held;

    // Undo and redo histories, newest at the back.
    std::deque<UndoStep> undoSteps;
    std::deque<UndoStep> redoSteps;
    bool groupOpen = false;  // the newest undo step may still take in the next step of its kind

    // --- Primitives (line indexes 0-based, offsets 0-based bytes) -------------------------------------
    // Replaces len bytes at offset of line line0 by `with`, records one compact atom and marks the line
    // Changed. The search module calls this for every replaced occurrence inside
    // Editor::beginCompound()/endCompound(); consecutive calls on one line with increasing offsets are
    // undone and redone in a single pass over the line.
    void replaceInLine(std::int64_t line0, std::size_t offset, std::size_t len, std::string_view with);
    void insertText(std::int64_t line0, std::size_t offset, std::string_view s) {
        replaceInLine(line0, offset, 0, s);
    }
    void deleteText(std::int64_t line0, std::size_t offset, std::size_t len) {
        replaceInLine(line0, offset, len, {});
    }
    // Cuts line0 at offset: the rest becomes a new line below; both are marked Changed.
    void splitLine(std::int64_t line0, std::size_t offset);
    // Appends line line0+1 to line0 and removes it; line0 is marked Changed.
    void joinLines(std::int64_t line0);
    void insertLine(std::int64_t at0, std::string_view text);
    void removeLine(std::int64_t at0);
    // Many lines at once, as one atom and one splice of the store.
    void insertLines(std::int64_t at0, const std::vector<std::string_view>& texts);
    void removeLines(std::int64_t at0, std::int64_t n);

    // --- Edit scopes ----------------------------------------------------------------------------------
    // Opens a scope that gathers the atoms of one command into one undo step; scopes nest, the
    // outermost one decides. groupable: the step may merge into the previous one of the same kind when it
    // starts where that one left the caret.
    void beginEdit(int kind, bool groupable);
    void endEdit();
    int editDepth = 0;
    UndoStep pending;

    // --- Store access that keeps bookmarks, held blanks, long lines and notifications in step --------
    void storeSetLine(std::int64_t i, std::string_view text);
    void storeInsert(std::int64_t at, std::string_view text, ChangeState s);
    void storeErase(std::int64_t at);
    void storeInsertMany(std::int64_t at, const std::vector<std::string>& texts, ChangeState s);
    void storeEraseMany(std::int64_t at, std::int64_t n);
    void storeState(std::int64_t i, ChangeState s);
    void markDirty(std::int64_t first, std::int64_t last);
    void markStructure(std::int64_t at);

    // Notification collection, flushed when the outermost scope closes.
    std::int64_t dirtyFirst = std::numeric_limits<std::int64_t>::max();
    std::int64_t dirtyLast = -1;
    std::int64_t structFirst = std::numeric_limits<std::int64_t>::max();
    std::int64_t countAtStart = 0;
    Pos caretAtStart;
    Pos anchorAtStart;
    SelMode shapeAtStart = SelMode::Normal;
    bool modeChanged = false;
    std::int64_t topAtStart = 1;
    std::int64_t leftAtStart = 0;
    bool resetPending = false;
    int notifyDepth = 0;
    void beginNotify();
    void endNotify();

    // Lengths of lines of at least kMaxLeftChar bytes, counted lazily (the first query scans once).
    mutable bool longKnown = false;
    mutable std::map<std::uint64_t, std::int64_t> longLengths;
    void noteLength(std::size_t oldLen, std::size_t newLen);
    std::int64_t maxCaretColumn() const;

    // --- Helpers used by the commands ----------------------------------------------------------------
    std::int64_t count() const { return lines.count(); }
    std::string_view text(std::int64_t line1) const {
        return line1 >= 1 && line1 <= lines.count() ? lines.line(line1 - 1) : std::string_view();
    }
    // Stored text plus held blanks, when line1 holds them.
    std::string effective(std::int64_t line1) const;
    EditSnapshot snapshot() const { return {caret, anchor, selShape, heldLine, held}; }
    void restore(const EditSnapshot& s);
    void applyStep(const UndoStep& step, bool forward);
    // Drops held blanks unless they belong to the caret's line.
    void settleHeld();
    // Moves the stored trailing blanks of line1 into the held blanks (caret line) or drops them.
    void trimLine(std::int64_t line1);
    void scrollCaretIntoView();
    void clampTop();
    // Makes sure at least one line exists, so that a command has a line to work on.
    void ensureLine();
};

// Gives the implementation files of the core access to an Editor's state.
struct EditorAccess {
    using State = Editor::Impl;
    static Editor::Impl& of(Editor& e) { return *e.d_; }
    static const Editor::Impl& of(const Editor& e) { return *e.d_; }
};

// The editor's internal state under a name that helper functions outside Editor may use.
using EditorState = EditorAccess::State;

// Runs one public call as an edit scope: one undo step at most, one burst of notifications.
class EditScope {
public:
    EditScope(EditorState& d, int kind, bool groupable) : d_(d) { d_.beginEdit(kind, groupable); }
    ~EditScope() { d_.endEdit(); }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

private:
    EditorState& d_;
};

using text::CharClass;
using text::charClass;

}  // namespace zelkon::editor
