// Undo steps: opening and filing them, and replaying them backward (undo) and forward (redo) through the
// document's storage code.
#include <algorithm>

#include "editor/core/document.h"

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

// A line buffer kept after a huge line would hold its memory for good.
void releaseLarge(std::string& s) {
    if (s.capacity() > (std::size_t{1} << 20)) s = std::string();
}

}  // namespace

void Document::openStep(StepKind kind, bool groupable, const CursorState& before) {
    // The open step is reused from call to call: a caret move records nothing and allocates nothing.
    pending_.records.clear();
    pending_.bytes.clear();
    pending_.kind = kind;
    pending_.groupable = groupable;
    pending_.before = before;
}

void Document::closeStep(const CursorState& after) {
    releaseLarge(scratch_);
    const CursorState& before = pending_.before;
    const bool heldChanged = before.heldLine != after.heldLine || before.held != after.held;
    if (pending_.records.empty() && !heldChanged) {
        // The caret went elsewhere: the next edit starts a new step.
        if (after.caret != before.caret || after.anchor != before.anchor) groupOpen_ = false;
        return;
    }
    UndoStep step = std::move(pending_);
    step.after = after;
    const bool startsAtCaret = step.before.caret == step.before.anchor;
    if (step.groupable && groupOpen_ && !undo_.empty() && startsAtCaret) {
        UndoStep& top = undo_.back();
        if (top.groupable && top.kind == step.kind && top.after.caret == step.before.caret) {
            const std::uint64_t base = top.bytes.size();
            top.bytes.append(step.bytes);
            for (UndoRecord r : step.records) {
                r.text += base;
                top.records.push_back(r);
            }
            top.after = std::move(step.after);
            redo_.clear();
            return;
        }
    }
    undo_.push_back(std::move(step));
    if (undo_.size() > kMaxUndo) undo_.pop_front();
    redo_.clear();
    groupOpen_ = undo_.back().groupable;
}

void Document::trimStep() {
    auto shrink = [](auto& c) {
        if (c.capacity() > c.size() + c.size() / 2 + 4096) c.shrink_to_fit();
    };
    shrink(pending_.records);
    shrink(pending_.bytes);
}

const CursorState* Document::undo() {
    if (undo_.empty()) return nullptr;
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    if (redo_.size() > kMaxUndo) redo_.pop_front();
    replay(redo_.back(), false);
    groupOpen_ = false;
    releaseLarge(scratch_);
    return &redo_.back().before;
}

const CursorState* Document::redo() {
    if (redo_.empty()) return nullptr;
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    if (undo_.size() > kMaxUndo) undo_.pop_front();
    replay(undo_.back(), true);
    groupOpen_ = false;
    releaseLarge(scratch_);
    return &undo_.back().after;
}

// Forward replays the records in order, backward in reverse order; a run of replacements on one line is
// replayed in one pass.
void Document::replay(const UndoStep& step, bool forward) {
    const std::vector<UndoRecord>& rs = step.records;
    const std::size_t n = rs.size();
    if (forward) {
        for (std::size_t i = 0; i < n;) {
            std::size_t j = i;
            if (rs[i].kind == UndoRecord::Kind::Replace) {
                while (j + 1 < n && chained(rs[j], rs[j + 1])) ++j;
                rewriteRun(lines_.line(rs[i].line), &rs[i], &rs[j], step.bytes, true);
            } else {
                apply(rs[i], step.bytes, true);
            }
            i = j + 1;
        }
        return;
    }
    for (std::size_t i = n; i > 0;) {
        std::size_t first = i - 1;
        if (rs[first].kind == UndoRecord::Kind::Replace) {
            while (first > 0 && chained(rs[first - 1], rs[first])) --first;
            rewriteRun(lines_.line(rs[first].line), &rs[first], &rs[i - 1], step.bytes, false);
        } else {
            apply(rs[first], step.bytes, false);
        }
        i = first;
    }
}

void Document::apply(const UndoRecord& r, const std::string& arena, bool forward) {
    using Kind = UndoRecord::Kind;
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
        case Kind::InsertLines:
        case Kind::RemoveLines:
            if ((r.kind == Kind::InsertLines) == forward)
                putRecordedLines(r, arena, r.kind == Kind::RemoveLines);
            else
                dropLines(r.line, r.lineCount);
            break;
    }
}

// Puts back the lines a block record holds, in runs of equal state.
void Document::putRecordedLines(const UndoRecord& r, const std::string& arena, bool withStates) {
    std::size_t at = r.text;
    std::int64_t dest = r.line;
    std::vector<std::string> run;
    run.reserve(r.lineCount);
    ChangeState runState = ChangeState::Changed;
    for (std::uint32_t k = 0; k < r.lineCount; ++k) {
        const std::uint32_t len = getU32(arena, at);
        ChangeState st = ChangeState::Changed;
        if (withStates) st = static_cast<ChangeState>(arena[at++]);
        if (!run.empty() && st != runState) {
            putLines(dest, run, runState);
            dest += static_cast<std::int64_t>(run.size());
            run.clear();
        }
        runState = st;
        run.emplace_back(arena, at, len);
        at += len;
    }
    putLines(dest, run, runState);
}

}  // namespace zelkon::editor
