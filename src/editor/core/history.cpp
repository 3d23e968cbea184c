// Undo steps: recording, opening and filing them, and replaying them backward (undo) and forward (redo)
// through the text's raw operations.
#include "editor/core/history.h"

#include <algorithm>

#include "editor/core/grow.h"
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

void History::prepareRecord(std::size_t bytes) {
    undo_.prepare();
    growFor(pending_.records, 1);
    // A large record gets room for the few small ones that usually follow it (the rest of a deletion), so
    // that they do not double a buffer of a gigabyte.
    growFor(pending_.bytes, bytes >= (std::size_t{1} << 20) ? bytes + bytes / 64 : bytes);
}

UndoRecord& History::record(UndoRecord::Kind kind, std::int64_t line0) {
    UndoRecord& r = pending_.records.emplace_back();
    r.kind = kind;
    r.line = line0;
    r.state = text_.lines().state(line0);
    r.text = pending_.bytes.size();
    return r;
}

void History::dropRecord(std::size_t bytesBefore) noexcept {
    pending_.records.pop_back();
    pending_.bytes.resize(bytesBefore);
}

// Rewrites the line `cur` (the text of the records' line) for the Replace records [first, last] (in
// recorded order, each right of the one before's new text) in one pass: forward puts their new texts in,
// backward their old ones.
void History::rewriteRun(std::string_view cur, const UndoRecord* first, const UndoRecord* last,
                         const std::string& arena, bool forward) {
    const std::string_view bytes(arena);
    const std::int64_t line0 = first->line;
    if (first == last) {
        // A change that only cuts the line's end (Backspace there, undo of typing there) keeps the
        // line's bytes where they are instead of copying the rest of the line.
        const std::size_t put = forward ? first->newLen : first->oldLen;
        const std::size_t gone = forward ? first->oldLen : first->newLen;
        if (put == 0 && gone > 0 && first->offset + gone == cur.size()) {
            text_.rawCutEnd(line0, first->offset);
        } else {
            // One change is made in place: the line's bytes after it move, the ones before stay.
            const std::size_t from = forward ? first->text + first->oldLen : first->text;
            text_.rawEditLine(line0, first->offset, gone, bytes.substr(from, put));
        }
        text_.rawSetState(line0, forward ? ChangeState::Changed : first->state);
        return;
    }
    std::size_t grows = 0;
    for (const UndoRecord* r = first; r <= last; ++r) grows += forward ? r->newLen : r->oldLen;
    std::string& scratch = text_.scratch();
    scratch.clear();
    scratch.reserve(cur.size() + grows);
    std::size_t src = 0;
    std::int64_t delta = 0;
    for (const UndoRecord* r = first; r <= last; ++r) {
        if (forward) {
            // The offset counts in the line as earlier records of the run left it.
            const auto at = static_cast<std::size_t>(static_cast<std::int64_t>(r->offset) - delta);
            scratch.append(cur.substr(src, at - src));
            scratch.append(bytes.substr(r->text + r->oldLen, r->newLen));
            src = at + r->oldLen;
            delta += static_cast<std::int64_t>(r->newLen) - static_cast<std::int64_t>(r->oldLen);
        } else {
            // Later records lie right of earlier ones' new text, so each new text still stands at its
            // recorded offset in the line as it is now.
            scratch.append(cur.substr(src, r->offset - src));
            scratch.append(bytes.substr(r->text, r->oldLen));
            src = r->offset + r->newLen;
        }
    }
    scratch.append(cur.substr(std::min(src, cur.size())));
    // Records lie left to right: the first one's offset is where the line starts to differ.
    text_.rawSetLine(line0, scratch, first->offset);
    text_.rawSetState(line0, forward ? ChangeState::Changed : first->state);
}

void History::openStep(StepKind kind, bool groupable, const CursorState& before) {
    // The open step is reused from call to call: a caret move records nothing and allocates nothing.
    pending_.records.clear();
    pending_.bytes.clear();
    pending_.held.clear();
    pending_.originOwner.reset();
    pending_.origin = nullptr;
    pending_.originEnd = 0;
    pending_.kind = kind;
    pending_.groupable = groupable;
    pending_.before = before;
    bookmarksAtOpen_ = bookmarks_.all();
}

void History::closeStep(const CursorState& after) {
    const CursorState& before = pending_.before;
    const bool heldChanged = before.heldLine != after.heldLine || before.held != after.held;
    if (pending_.records.empty() && !heldChanged) {
        // The caret went elsewhere: the next edit starts a new step.
        if (after.caret != before.caret || after.anchor != before.anchor) groupOpen_ = false;
        releaseLarge(text_.scratch());
        return;
    }
    // What may fail comes first, while the step is still open: the copy of the cursor state, the room
    // for a merge or for one more step.
    pending_.after = after;
    const bool startsAtCaret = before.caret == before.anchor;
    if (pending_.groupable && groupOpen_ && !undo_.empty() && startsAtCaret) {
        UndoStep& top = undo_.back();
        if (top.groupable && !top.pinned && top.held.empty() && pending_.held.empty() &&
            top.kind == pending_.kind && top.after.caret == before.caret &&
            (pending_.origin == nullptr || pending_.origin == top.origin)) {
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
            releaseLarge(text_.scratch());
            return;
        }
    }
    undo_.prepare();
    undo_.push(std::move(pending_));
    redo_.clear();
    groupOpen_ = undo_.back().groupable;
    releaseLarge(text_.scratch());
}

CursorState& History::abandonStep() noexcept {
    std::size_t done = pending_.records.size();
    try {
        replay(pending_, false, 0, pending_.records.size(), done);
    } catch (...) {
        clear();
    }
    historyBroken_ = false;
    pending_.records.clear();
    pending_.bytes.clear();
    pending_.held.clear();
    pending_.originOwner.reset();
    pending_.origin = nullptr;
    bookmarks_.restore(bookmarksAtOpen_);
    // A command that ran out of memory leaves the room it took for its records free again, so that the
    // error can be shown and the user can go on.
    releaseLarge(pending_.records);
    releaseLarge(pending_.bytes);
    releaseLarge(text_.scratch());
    return pending_.before;
}

void History::clear() noexcept {
    undo_.clear();
    redo_.clear();
    groupOpen_ = false;
}

void History::giveBackPages() noexcept {
    try {
        PageUse use;
        text_.lines().notePageUse(use, true);
        if (use.buffers.empty()) return;
        auto held = [&use](const UndoStep& s) {
            for (const auto& h : s.held)
                if (h) h->lines.notePageUse(use, false);
        };
        undo_.forEach(held);
        redo_.forEach(held);
        held(pending_);
        text_.giveBackPages(use);
    } catch (const std::bad_alloc&) {
        // Without memory for the count, the pages stay.
    }
}

void History::trimStep() {
    auto shrink = [](auto& c) {
        if (c.capacity() > c.size() + c.size() / 2 + 4096) c.shrink_to_fit();
    };
    shrink(pending_.records);
    shrink(pending_.bytes);
}

bool History::travel(StepHistory& from, StepHistory& to, bool forward, CursorState& restoreTo) {
    if (from.empty()) return false;
    UndoStep& step = from.back();
    restoreTo = forward ? step.after : step.before;
    to.prepare();
    pinIfLarge(step);
    std::uint64_t lines = 0;
    for (const UndoRecord& r : step.records) lines += r.lineCount;
    {
        // Lines rewritten by a large step go into packed chunks, as the command's own did.
        text_.setPacking(lines >= kManyLines);
        struct Unpack {
            TextStore& t;
            ~Unpack() { t.setPacking(false); }
        } unpack{text_};
        replayWhole(step, forward);
    }
    // Nothing below allocates: the step moves into a slot made before.
    to.push(std::move(step));
    from.popBack();
    groupOpen_ = false;
    releaseLarge(text_.scratch());
    if (lines >= kManyLines) {
        // An undo puts lines back as views of the loaded bytes, as compact as loaded; a redo leaves
        // loaded bytes unread.
        if (forward)
            giveBackPages();
        else
            text_.compactViews();
    }
    return true;
}

void History::pinIfLarge(UndoStep& step) {
    if (step.pinned) return;
    for (const UndoRecord& r : step.records)
        if ((r.kind == UndoRecord::Kind::RemoveLines || r.kind == UndoRecord::Kind::InsertLines) &&
            r.lineCount >= LineStore::kDefaultBlockRecords) {
            // Allocates the shared owner first: on failure the step keeps its bytes. Not a const string:
            // lines put back from it may be rewritten in place (RewrittenLines).
            step.pinned = std::make_shared<std::string>(std::move(step.bytes));
            return;
        }
}

void History::replayWhole(const UndoStep& step, bool forward) {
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
            clear();
        }
        bookmarks_.restore(marks);
        releaseLarge(text_.scratch());
        throw;
    }
}

// Forward replays the records in order, backward in reverse order; a run of replacements on one line is
// replayed in one pass.
void History::replay(const UndoStep& step, bool forward, std::size_t lo, std::size_t hi, std::size_t& done) {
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
                rewriteRun(text_.lines().line(rs[i].line), &rs[i], &rs[j], step.arena(), true);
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
            rewriteRun(text_.lines().line(rs[first].line), &rs[first], &rs[i - 1], step.arena(), false);
        } else {
            apply(rs[first], step, false);
        }
        i = first;
        done = i;
    }
}

void History::apply(const UndoRecord& r, const UndoStep& step, bool forward) {
    using Kind = UndoRecord::Kind;
    const std::string& arena = step.arena();
    switch (r.kind) {
        case Kind::Replace:
            rewriteRun(text_.lines().line(r.line), &r, &r, arena, forward);
            break;
        case Kind::Split:
            if (forward)
                text_.rawSplit(r.line, r.offset, ChangeState::Changed, ChangeState::Changed);
            else
                text_.rawJoin(r.line, r.state);
            break;
        case Kind::Join:
            if (forward)
                text_.rawJoin(r.line, ChangeState::Changed);
            else
                text_.rawSplit(r.line, r.offset, r.state, r.nextState);
            break;
        case Kind::ReplaceInLines:
            replayInLines(r, step, forward);
            break;
        case Kind::TakeLines:
            text_.rawSwapHeld(r.line, static_cast<std::int64_t>(r.offset), *step.held[r.text], forward);
            break;
        case Kind::InsertLines:
        case Kind::RemoveLines:
            if ((r.kind == Kind::InsertLines) == forward)
                putRecordedLines(r, arena, r.kind == Kind::RemoveLines, step.pinned);
            else
                text_.rawRemoveLines(r.line, r.lineCount);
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
void History::putRecordedLines(const UndoRecord& r, const std::string& arena, bool withStates,
                               const std::shared_ptr<const std::string>& pin) {
    RecordedLines source(r, arena, withStates);
    text_.rawInsertLines(r.line, source, pin);
}

}  // namespace zelkon::editor
