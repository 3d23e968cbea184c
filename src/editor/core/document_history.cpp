// Undo steps: opening and filing them, and replaying them backward (undo) and forward (redo) through the
// document's storage code.
#include <algorithm>

#include "editor/core/document.h"
#include "editor/core/progress.h"

namespace zelkon::editor {

namespace {

std::uint32_t getU32(std::string_view in, std::size_t& at) {
    std::uint32_t x = 0;
    std::copy_n(in.data() + at, sizeof x, reinterpret_cast<char*>(&x));
    at += sizeof x;
    return x;
}

// Records a and b form a run that one pass over the line can replay: same line, in order, apart.
bool chained(const UndoRecord& a, const UndoRecord& b) {
    return a.kind == UndoRecord::Kind::Replace && b.kind == UndoRecord::Kind::Replace && a.line == b.line &&
           b.offset >= a.offset + a.newLen;
}

// A buffer kept after a huge line or a large command would hold its memory for good.
template <class Buffer>
void releaseLarge(Buffer& b) noexcept {
    if (b.capacity() * sizeof(*b.data()) > (std::size_t{1} << 20)) Buffer().swap(b);
}

}  // namespace

void Document::openStep(StepKind kind, bool groupable, const CursorState& before) {
    // The open step is reused from call to call: a caret move records nothing and allocates nothing.
    pending_.records.clear();
    pending_.bytes.clear();
    pending_.held.clear();
    pending_.kind = kind;
    pending_.groupable = groupable;
    pending_.before = before;
    bookmarksAtOpen_ = bookmarks_.all();
}

void Document::closeStep(const CursorState& after) {
    const CursorState& before = pending_.before;
    const bool heldChanged = before.heldLine != after.heldLine || before.held != after.held;
    if (pending_.records.empty() && !heldChanged) {
        // The caret went elsewhere: the next edit starts a new step.
        if (after.caret != before.caret || after.anchor != before.anchor) groupOpen_ = false;
        releaseLarge(scratch_);
        return;
    }
    // What may fail comes first, while the step is still open: the copy of the cursor state, the room
    // for a merge or for one more step.
    pending_.after = after;
    const bool startsAtCaret = before.caret == before.anchor;
    if (pending_.groupable && groupOpen_ && !undo_.empty() && startsAtCaret) {
        UndoStep& top = undo_.back();
        if (top.groupable && !top.pinned && top.held.empty() && pending_.held.empty() &&
            top.kind == pending_.kind && top.after.caret == before.caret) {
            top.bytes.reserve(top.bytes.size() + pending_.bytes.size());
            if (top.records.size() + pending_.records.size() > top.records.capacity())
                top.records.reserve(
                    std::max(top.records.size() + pending_.records.size(), 2 * top.records.capacity()));
            // From here nothing allocates.
            const std::uint64_t base = top.bytes.size();
            top.bytes.append(pending_.bytes);
            for (UndoRecord r : pending_.records) {
                r.text += base;
                top.records.push_back(r);
            }
            std::swap(top.after, pending_.after);
            redo_.clear();
            releaseLarge(scratch_);
            return;
        }
    }
    undo_.prepare();
    undo_.push(std::move(pending_));
    redo_.clear();
    groupOpen_ = undo_.back().groupable;
    releaseLarge(scratch_);
}

CursorState& Document::abandonStep() noexcept {
    std::size_t done = pending_.records.size();
    try {
        replay(pending_, false, 0, pending_.records.size(), done);
    } catch (...) {
        forgetHistories();
    }
    historyBroken_ = false;
    pending_.records.clear();
    pending_.bytes.clear();
    pending_.held.clear();
    bookmarks_.restore(bookmarksAtOpen_);
    // A command that ran out of memory leaves the room it took for its records free again, so that the
    // error can be shown and the user can go on.
    releaseLarge(pending_.records);
    releaseLarge(pending_.bytes);
    releaseLarge(scratch_);
    return pending_.before;
}

void Document::forgetHistories() noexcept {
    undo_.clear();
    redo_.clear();
    groupOpen_ = false;
}

void Document::trimStep() {
    auto shrink = [](auto& c) {
        if (c.capacity() > c.size() + c.size() / 2 + 4096) c.shrink_to_fit();
    };
    shrink(pending_.records);
    shrink(pending_.bytes);
}

bool Document::undo(CursorState& restoreTo) {
    return travel(undo_, redo_, false, restoreTo);
}
bool Document::redo(CursorState& restoreTo) {
    return travel(redo_, undo_, true, restoreTo);
}

bool Document::travel(StepHistory& from, StepHistory& to, bool forward, CursorState& restoreTo) {
    if (from.empty()) return false;
    UndoStep& step = from.back();
    restoreTo = forward ? step.after : step.before;
    to.prepare();
    pinIfLarge(step);
    replayWhole(step, forward);
    // Nothing below allocates: the step moves into a slot made before.
    to.push(std::move(step));
    from.popBack();
    groupOpen_ = false;
    releaseLarge(scratch_);
    return true;
}

void Document::pinIfLarge(UndoStep& step) {
    if (step.pinned) return;
    for (const UndoRecord& r : step.records)
        if ((r.kind == UndoRecord::Kind::RemoveLines || r.kind == UndoRecord::Kind::InsertLines) &&
            r.lineCount >= LineStore::kDefaultBlockRecords) {
            // Allocates the shared owner first: on failure the step keeps its bytes.
            step.pinned = std::make_shared<const std::string>(std::move(step.bytes));
            return;
        }
}

void Document::replayWhole(const UndoStep& step, bool forward) {
    const std::size_t n = step.records.size();
    const Bookmarks::Marks marks = bookmarks_.all();
    std::size_t done = forward ? 0 : n;
    try {
        replay(step, forward, 0, n, done);
    } catch (...) {
        // Back to where the replay started: the records done are replayed the other way.
        std::size_t back = 0;
        try {
            // Unless a record could not take back its own part: the text then no longer fits the step.
            if (!historyBroken_) {
                if (forward)
                    replay(step, false, 0, done, back);
                else
                    replay(step, true, done, n, back);
            }
        } catch (...) {
            historyBroken_ = true;
        }
        if (historyBroken_) {
            historyBroken_ = false;
            forgetHistories();
        }
        bookmarks_.restore(marks);
        releaseLarge(scratch_);
        throw;
    }
}

// Forward replays the records in order, backward in reverse order; a run of replacements on one line is
// replayed in one pass.
void Document::replay(const UndoStep& step, bool forward, std::size_t lo, std::size_t hi, std::size_t& done) {
    const std::vector<UndoRecord>& rs = step.records;
    // Counted in records: each is one line's change or one run of whole lines.
    ProgressMeter progress(static_cast<std::int64_t>(hi - lo), kProgressBlock / 64);
    if (forward) {
        done = lo;
        for (std::size_t i = lo; i < hi;) {
            progress.at(static_cast<std::int64_t>(i - lo));
            std::size_t j = i;
            if (rs[i].kind == UndoRecord::Kind::Replace) {
                while (j + 1 < hi && chained(rs[j], rs[j + 1])) ++j;
                rewriteRun(lines_.line(rs[i].line), &rs[i], &rs[j], step.arena(), true);
            } else {
                apply(rs[i], step, true);
            }
            i = j + 1;
            done = i;
        }
        return;
    }
    done = hi;
    for (std::size_t i = hi; i > lo;) {
        progress.at(static_cast<std::int64_t>(hi - i));
        std::size_t first = i - 1;
        if (rs[first].kind == UndoRecord::Kind::Replace) {
            while (first > lo && chained(rs[first - 1], rs[first])) --first;
            rewriteRun(lines_.line(rs[first].line), &rs[first], &rs[i - 1], step.arena(), false);
        } else {
            apply(rs[first], step, false);
        }
        i = first;
        done = i;
    }
}

void Document::apply(const UndoRecord& r, const UndoStep& step, bool forward) {
    using Kind = UndoRecord::Kind;
    const std::string& arena = step.arena();
    switch (r.kind) {
        case Kind::Replace:
            rewriteRun(lines_.line(r.line), &r, &r, arena, forward);
            break;
        case Kind::Split:
            if (forward)
                cutLine(r.line, r.offset, ChangeState::Changed, ChangeState::Changed);
            else
                glueLines(r.line, r.state);
            break;
        case Kind::Join:
            if (forward)
                glueLines(r.line, ChangeState::Changed);
            else
                cutLine(r.line, r.offset, r.state, r.nextState);
            break;
        case Kind::ReplaceInLines:
            replayInLines(r, arena, forward);
            break;
        case Kind::TakeLines:
            swapHeld(r, *step.held[r.text], forward);
            break;
        case Kind::InsertLines:
        case Kind::RemoveLines:
            if ((r.kind == Kind::InsertLines) == forward)
                putRecordedLines(r, arena, r.kind == Kind::RemoveLines, step.pinned);
            else
                dropLines(r.line, r.lineCount);
            break;
    }
}

namespace {

// The lines a block record holds, read straight from the step's arena: per line a u32 length, with
// states a u8 state, then the bytes.
class RecordedLines final : public LineSource {
  public:
    RecordedLines(const UndoRecord& r, std::string_view arena, bool withStates)
        : arena_(arena), at_(r.text), count_(r.lineCount), withStates_(withStates) {}
    std::size_t size() const override { return count_; }
    std::string_view next(ChangeState& state) override {
        const std::uint32_t len = getU32(arena_, at_);
        state = withStates_ ? static_cast<ChangeState>(arena_[at_++]) : ChangeState::Changed;
        const std::string_view text = arena_.substr(at_, len);
        at_ += len;
        return text;
    }

  private:
    std::string_view arena_;
    std::size_t at_;
    std::size_t count_;
    bool withStates_;
};

}  // namespace

// Puts back the lines a block record holds, each copied once from the record into the store, or not
// copied at all when the arena is pinned.
void Document::putRecordedLines(const UndoRecord& r, const std::string& arena, bool withStates,
                                const std::shared_ptr<const std::string>& pin) {
    RecordedLines source(r, arena, withStates);
    lines_.insertMany(r.line, source, pin);
    if (longKnown_) {
        RecordedLines again(r, arena, withStates);
        ChangeState st = ChangeState::None;
        for (std::uint32_t k = 0; k < r.lineCount; ++k) noteLength(0, wideCells(again.next(st)));
    }
    linesShifted(LineShift::inserted(r.line + 1, r.lineCount));
}

}  // namespace zelkon::editor
