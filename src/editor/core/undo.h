// What the undo and redo histories hold: records of text changes, grouped into steps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/core/commands.h"
#include "editor/core/line_store.h"
#include "editor/core/types.h"

namespace zelkon::editor {

// One recorded change of the stored text. Texts live in the owning step's byte arena, so a record never
// allocates. Line indexes are 0-based.
struct UndoRecord {
    enum class Kind : std::uint8_t {
        Replace,      // bytes [offset, offset + oldLen) of line became the new text (newLen bytes)
        Split,        // line cut at offset into line and line + 1
        Join,         // line + 1 appended to line, whose length was offset
        InsertLines,  // lineCount lines inserted at line, all Changed; arena: per line u32 length, bytes
        RemoveLines,  // lineCount lines removed at line; arena: per line u32 length, u8 state, bytes
        // Occurrences in lineCount lines from line to offset (the last line) replaced by one text of oldLen
        // bytes; newLen is the usual old length of an occurrence. Arena: that text, then per line a varint
        // of its distance from the line before (0 for the first) shifted left by two and its state before,
        // a varint of where the old line sat in the step's loaded bytes (0: nowhere, else one more than
        // the zigzag of its distance from the end of the line before there, or from 0), a varint occurrence
        // count and per occurrence a varint of its gap from the end of the one before (in the old line)
        // shifted left by one and a low bit set for the usual old length (else a varint old length follows),
        // then the old bytes.
        ReplaceInLines,
        // offset lines removed at line by swapping the whole document with the step's held lines number
        // text: the document as it was without them, or with them once undone.
        TakeLines,
    };
    Kind kind = Kind::Replace;
    ChangeState state = ChangeState::None;      // state of `line` before the change
    ChangeState nextState = ChangeState::None;  // Join: state of line + 1 before the change
    std::uint32_t lineCount = 0;                // InsertLines, RemoveLines: how many lines
    std::int64_t line = 0;
    std::uint64_t offset = 0;  // Replace, Split, Join: byte offset in the line
    std::uint64_t text = 0;    // arena offset of the old text; the new text follows it
    std::uint32_t oldLen = 0;  // Replace: bytes removed
    std::uint32_t newLen = 0;  // Replace: bytes inserted
};

// The other version of the whole document that a TakeLines record swaps in, with its long-line count.
struct HeldLines {
    LineStore lines;
    bool longKnown = false;
    std::map<std::uint64_t, std::int64_t> longLengths;
};

// Records hold 32-bit lengths and counts; longer texts and larger blocks are recorded in pieces.
inline constexpr std::uint64_t kRecordLimit = 0xFFFFFFFFu;

// Caret, selection and held blanks: what a step restores around its records.
struct CursorState {
    Pos caret;
    Pos anchor;
    SelMode shape = SelMode::Normal;
    std::int64_t heldLine = 0;  // 1-based, 0 = none
    std::string held;
};

// What made an undo step; steps of equal kind may merge when they are groupable.
struct StepKind {
    enum class Source : std::uint8_t { Command, Typing, Paste, Compound, Other, Discard };
    Source source = Source::Other;
    Command command = Command::ecNone;  // with Source::Command

    static constexpr StepKind of(Command c) { return {Source::Command, c}; }
    static constexpr StepKind of(Source s) { return {s, Command::ecNone}; }
    friend bool operator==(const StepKind&, const StepKind&) = default;
};

struct UndoStep {
    std::vector<UndoRecord> records;
    std::string bytes;  // arena of the records' texts
    // The arena once lines of the document refer to it rather than to copies (the undo of a large
    // deletion); `bytes` is then empty and the arena never changes again.
    std::shared_ptr<const std::string> pinned;
    // The loaded bytes that lines rewritten by ReplaceInLines records were views of: their undo puts
    // the old text back there and the lines become views again. `originEnd` is where the last line
    // recorded ended, while recording.
    std::shared_ptr<const void> originOwner;
    sys::PageBuffer* origin = nullptr;
    std::uint64_t originEnd = 0;
    // Whole documents swapped in and out by TakeLines records: removing many lines and putting them back
    // costs no copy of them.
    std::vector<std::unique_ptr<HeldLines>> held;
    CursorState before;
    CursorState after;
    StepKind kind;
    bool groupable = false;

    const std::string& arena() const { return pinned ? *pinned : bytes; }
};

// The newest steps of one history, at most `limit`, in a ring of slots. Room is made by prepare(), which
// may allocate and so comes before a change; filing a step, dropping the oldest one and taking the newest
// off never allocate and cost the same however long the history is.
class StepHistory {
  public:
    explicit StepHistory(std::size_t limit) : limit_(limit) {}

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    UndoStep& back() { return slots_[at(count_ - 1)]; }
    const UndoStep& back() const { return slots_[at(count_ - 1)]; }

    // Makes sure push() has a slot: a free one, or the oldest step's once the history is full.
    void prepare() {
        if (count_ < slots_.size() || slots_.size() >= limit_) return;
        std::vector<UndoStep> bigger(std::min(limit_, std::max<std::size_t>(16, 2 * slots_.size())));
        for (std::size_t k = 0; k < count_; ++k) bigger[k] = std::move(slots_[at(k)]);
        slots_.swap(bigger);
        head_ = 0;
    }
    // Files a step as the newest; when the history is full the oldest goes. Needs prepare() first.
    void push(UndoStep&& step) noexcept {
        if (count_ == slots_.size()) {
            slots_[head_] = UndoStep();
            head_ = (head_ + 1) % slots_.size();
            --count_;
        }
        slots_[at(count_)] = std::move(step);
        ++count_;
    }
    void popBack() noexcept {
        slots_[at(count_ - 1)] = UndoStep();
        --count_;
    }
    void clear() noexcept {
        for (std::size_t k = 0; k < count_; ++k) slots_[at(k)] = UndoStep();
        head_ = 0;
        count_ = 0;
    }
    template <class Fn>
    void forEach(Fn&& fn) const {
        for (std::size_t k = 0; k < count_; ++k) fn(slots_[at(k)]);
    }

  private:
    std::size_t at(std::size_t k) const { return (head_ + k) % slots_.size(); }

    std::size_t limit_;
    std::vector<UndoStep> slots_;
    std::size_t head_ = 0;  // slot of the oldest step
    std::size_t count_ = 0;
};

}  // namespace zelkon::editor
