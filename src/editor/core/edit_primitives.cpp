// The text primitives, undo recording and replay, edit scopes and change notification.
#include <algorithm>

#include "editor/core/editor_impl.h"
#include "editor/core/selection.h"

namespace zelkon::editor {

namespace {

// Cuts to 32 bits without a check, so a caller must first make sure that the length is below
// kAtomChunk.
std::uint32_t len32(std::size_t n) {
    // Atoms hold 32-bit lengths; longer texts are split by the callers of record (see replaceInLine).
    return static_cast<std::uint32_t>(n);
}

// The largest 32-bit value. A text of exactly this length is already split, because pieces hold at
// most kAtomChunk - 1 bytes: 0xFFFFFFFF bytes become one piece of 0xFFFFFFFE and one of 1.
constexpr std::size_t kAtomChunk = 0xFFFFFFFFu;

}  // namespace

// --- Store access ------------------------------------------------------------------------------------

void Editor::Impl::markDirty(std::int64_t first, std::int64_t last) {
    dirtyFirst = std::min(dirtyFirst, first);
    dirtyLast = std::max(dirtyLast, last);
}

// Keeps the lowest place where lines were added or taken out; endNotify reports the net change in
// line count there.
void Editor::Impl::markStructure(std::int64_t at) { structFirst = std::min(structFirst, at); }

// Moves one line from its old length to its new one in the count of long lines. An inserted line
// passes 0 as its old length, an erased one 0 as its new length. It must run while the old text
// can still be measured, so the store functions call it before they change the lines.
void Editor::Impl::noteLength(std::size_t oldLen, std::size_t newLen) {
    // Until maxCaretColumn has counted the lines there is nothing to keep up to date.
    if (!longKnown) return;
    constexpr std::size_t kLong = kMaxLeftChar;
    if (oldLen >= kLong) {
        auto it = longLengths.find(oldLen);
        // A length that no line has any more leaves the map, so that its last key is the length of
        // the longest line.
        if (it != longLengths.end() && --it->second == 0) longLengths.erase(it);
    }
    if (newLen >= kLong) ++longLengths[newLen];
}

// The first call walks the whole document to count the long lines; later calls read the map that
// noteLength keeps current. Lines shorter than kMaxLeftChar need no entry, since even the column
// after their last byte is within that minimum.
std::int64_t Editor::Impl::maxCaretColumn() const {
    if (!longKnown) {
        longLengths.clear();
        lines.forEach(0, lines.count(), [&](std::int64_t, std::string_view s, ChangeState) {
            if (s.size() >= static_cast<std::size_t>(kMaxLeftChar)) ++longLengths[s.size()];
        });
        longKnown = true;
    }
    if (longLengths.empty()) return kMaxLeftChar;
    // Columns count from 1, so the caret behind the last byte of a line of n bytes stands in
    // column n + 1.
    return std::max<std::int64_t>(kMaxLeftChar, static_cast<std::int64_t>(longLengths.rbegin()->first) + 1);
}

void Editor::Impl::storeSetLine(std::int64_t i, std::string_view t) {
    noteLength(lines.line(i).size(), t.size());
    lines.setLine(i, t);
    markDirty(i, i);
}

void Editor::Impl::storeState(std::int64_t i, ChangeState s) {
    // A line that already has the state is not marked, so setting it again causes no change
    // notice.
    if (lines.state(i) != s) {
        lines.setState(i, s);
        markDirty(i, i);
    }
}

void Editor::Impl::storeInsert(std::int64_t at, std::string_view t, ChangeState s) {
    noteLength(0, t.size());
    lines.insert(at, t, s);
    markStructure(at);
    markDirty(at, at);
    for (auto& b : bookmarks)
        if (b && b->line - 1 >= at) ++b->line;
    if (heldLine && heldLine - 1 >= at) ++heldLine;
}

void Editor::Impl::storeErase(std::int64_t at) {
    noteLength(lines.line(at).size(), 0);
    lines.erase(at, 1);
    markStructure(at);
    markDirty(at, at);
    // A bookmark on the erased line itself keeps its number and so names the line that moves up
    // into its place.
    for (auto& b : bookmarks)
        if (b && b->line - 1 > at) --b->line;
    // With nothing held, heldLine is 0 and the left side is -1, which matches no line. Held blanks
    // belong to their line and go with it.
    if (heldLine - 1 == at) {
        heldLine = 0;
        held.clear();
    } else if (heldLine - 1 > at) {
        --heldLine;
    }
}

void Editor::Impl::storeInsertMany(std::int64_t at, const std::vector<std::string>& texts, ChangeState s) {
    if (texts.empty()) return;
    const auto n = static_cast<std::int64_t>(texts.size());
    for (const auto& t : texts) noteLength(0, t.size());
    lines.insertMany(at, texts, s);
    markStructure(at);
    markDirty(at, at + n - 1);
    for (auto& b : bookmarks)
        if (b && b->line - 1 >= at) b->line += n;
    if (heldLine && heldLine - 1 >= at) heldLine += n;
}

void Editor::Impl::storeEraseMany(std::int64_t at, std::int64_t n) {
    if (n <= 0) return;
    // The lengths have to be read before the erase; the walk is skipped while nobody has asked for
    // the longest line.
    if (longKnown)
        lines.forEach(at, at + n, [&](std::int64_t, std::string_view t, ChangeState) { noteLength(t.size(), 0); });
    lines.erase(at, n);
    markStructure(at);
    markDirty(at, at);
    for (auto& b : bookmarks) {
        if (!b) continue;
        if (b->line - 1 >= at + n)
            b->line -= n;
        else if (b->line - 1 >= at)
            b->line = at + 1;
    }
    if (heldLine - 1 >= at && heldLine - 1 < at + n) {
        heldLine = 0;
        held.clear();
    } else if (heldLine - 1 >= at + n) {
        heldLine -= n;
    }
}

// --- Primitives --------------------------------------------------------------------------------------

void Editor::Impl::replaceInLine(std::int64_t line0, std::size_t offset, std::size_t len,
                                 std::string_view with) {
    // A line outside the document is ignored without recording anything.
    if (line0 < 0 || line0 >= lines.count()) return;
    {
        // Keep a caller's range inside the line rather than reading past it.
        const std::size_t size = lines.line(line0).size();
        // The offset is cut first, so that the subtraction below cannot wrap. In a line of 5
        // bytes, offset 3 with length 10 becomes offset 3 with length 2.
        offset = std::min(offset, size);
        len = std::min(len, size - offset);
    }
    if (len == 0 && with.empty()) return;
    if (len >= kAtomChunk || with.size() >= kAtomChunk) {
        // Texts of 4 GiB or more: split so that every atom's lengths fit.
        for (std::size_t left = len; left > 0;) {
            std::size_t n = std::min(left, kAtomChunk - 1);
            // The offset stays the same, since each deletion pulls the rest of the old text left
            // to it. The pieces are below kAtomChunk, so the inner calls take the ordinary path
            // and do not split again.
            replaceInLine(line0, offset, n, {});
            left -= n;
        }
        for (std::size_t at = 0; at < with.size(); at += kAtomChunk - 1)
            replaceInLine(line0, offset + at, 0, with.substr(at, kAtomChunk - 1));
        return;
    }
    std::string_view cur = lines.line(line0);
    UndoAtom a;
    a.kind = UndoAtom::Replace;
    // The state before the edit; undo puts it back once the old bytes are in place.
    a.s1 = lines.state(line0);
    a.line = line0;
    a.off = offset;
    a.text = pending.bytes.size();
    a.oldLen = len32(len);
    a.newLen = len32(with.size());
    // Old bytes first, new bytes right behind them: applyStep finds the new text at a.text +
    // a.oldLen, so this order must not change.
    pending.bytes.append(cur.substr(offset, len));
    pending.bytes.append(with);
    pending.atoms.push_back(a);

    // `cur` is a view of the stored line, so the new text is built apart from it before the store
    // is touched.
    std::string next;
    next.reserve(cur.size() - len + with.size());
    next.append(cur.substr(0, offset));
    next.append(with);
    next.append(cur.substr(offset + len));
    storeSetLine(line0, next);
    storeState(line0, ChangeState::Changed);
}

// The caller must pass an existing line and an offset no greater than its length. No text is
// recorded: undo joins the two lines again, redo cuts at the same offset.
void Editor::Impl::splitLine(std::int64_t line0, std::size_t offset) {
    std::string_view cur = lines.line(line0);
    UndoAtom a;
    a.kind = UndoAtom::Split;
    a.s1 = lines.state(line0);
    a.line = line0;
    a.off = offset;
    pending.atoms.push_back(a);
    // Both halves are copied before storeSetLine replaces the line that `cur` looks at.
    std::string tail(cur.substr(offset));
    std::string head(cur.substr(0, offset));
    storeSetLine(line0, head);
    storeState(line0, ChangeState::Changed);
    storeInsert(line0 + 1, tail, ChangeState::Changed);
}

// Line line0 + 1 must exist. Both states are recorded, since undo has to give each of the two
// lines its own back.
void Editor::Impl::joinLines(std::int64_t line0) {
    UndoAtom a;
    a.kind = UndoAtom::Join;
    a.s1 = lines.state(line0);
    a.s2 = lines.state(line0 + 1);
    a.line = line0;
    // The length of the upper line is where undo cuts the joined line apart again.
    a.off = lines.line(line0).size();
    pending.atoms.push_back(a);
    std::string joined(lines.line(line0));
    joined.append(lines.line(line0 + 1));
    // Bookmarks on the lower line move up with its text.
    for (auto& b : bookmarks)
        if (b && b->line - 1 == line0 + 1) b->line = line0 + 1;
    // The bookmarks had to move first: after the erase, the old number of the lower line belongs
    // to the line that followed it.
    storeErase(line0 + 1);
    storeSetLine(line0, joined);
    storeState(line0, ChangeState::Changed);
}

void Editor::Impl::insertLine(std::int64_t at0, std::string_view t) {
    UndoAtom a;
    a.kind = UndoAtom::InsertLine;
    a.s1 = ChangeState::Changed;
    a.line = at0;
    a.text = pending.bytes.size();
    a.newLen = len32(t.size());
    pending.bytes.append(t);
    pending.atoms.push_back(a);
    storeInsert(at0, t, ChangeState::Changed);
}

void Editor::Impl::removeLine(std::int64_t at0) {
    std::string_view t = lines.line(at0);
    UndoAtom a;
    a.kind = UndoAtom::RemoveLine;
    a.s1 = lines.state(at0);
    a.line = at0;
    a.text = pending.bytes.size();
    a.oldLen = len32(t.size());
    pending.bytes.append(t);
    pending.atoms.push_back(a);
    storeErase(at0);
}

namespace {

// Writes the four bytes in the machine's own order; getU32 reads them back the same way, within
// the same process.
void putU32(std::string& out, std::size_t v) {
    const auto x = static_cast<std::uint32_t>(v);
    out.append(reinterpret_cast<const char*>(&x), sizeof x);
}

// Copies bytewise because a length can stand at an unaligned place between texts. `at` must point
// to a length written by putU32 and ends up just behind it.
std::uint32_t getU32(std::string_view in, std::size_t& at) {
    std::uint32_t x = 0;
    std::copy_n(in.data() + at, sizeof x, reinterpret_cast<char*>(&x));
    at += sizeof x;
    return x;
}

}  // namespace

void Editor::Impl::insertLines(std::int64_t at0, const std::vector<std::string_view>& texts) {
    if (texts.empty()) return;
    for (std::string_view t : texts)
        if (t.size() >= kAtomChunk) {  // a line of 4 GiB or more: one atom per line
            // Each line goes in empty and is then filled by replaceInLine, which can split its
            // text over several atoms.
            for (std::size_t k = 0; k < texts.size(); ++k) {
                insertLine(at0 + static_cast<std::int64_t>(k), {});
                replaceInLine(at0 + static_cast<std::int64_t>(k), 0, 0, texts[k]);
            }
            return;
        }
    UndoAtom a;
    a.kind = UndoAtom::InsertLines;
    a.line = at0;
    // For atoms of whole blocks `off` holds the number of lines, not a byte offset.
    a.off = texts.size();
    a.text = pending.bytes.size();
    std::vector<std::string> owned;
    owned.reserve(texts.size());
    for (std::string_view t : texts) {
        // Per line the arena gets its length and its text. No state is kept, because inserted
        // lines are Changed on redo as well.
        putU32(pending.bytes, t.size());
        pending.bytes.append(t);
        owned.emplace_back(t);
    }
    pending.atoms.push_back(a);
    storeInsertMany(at0, owned, ChangeState::Changed);
}

void Editor::Impl::removeLines(std::int64_t at0, std::int64_t n) {
    // Cuts the block at the end of the document; a start at or past the end gives zero or less and
    // nothing happens.
    n = std::min(n, lines.count() - at0);
    if (n <= 0) return;
    bool huge = false;
    std::size_t total = 0;
    lines.forEach(at0, at0 + n, [&](std::int64_t, std::string_view t, ChangeState) {
        huge = huge || t.size() >= kAtomChunk;
        // Text, four bytes of length and one of state: removing "ab" and "c" reserves 7 + 6 = 13
        // bytes.
        total += t.size() + sizeof(std::uint32_t) + 1;
    });
    if (huge) {
        // The index stays at0, as the next line moves up after each removal. The text goes before
        // its line because the atom of removeLine has only 32 bits for a length.
        for (std::int64_t k = 0; k < n; ++k) {
            deleteText(at0, 0, lines.line(at0).size());
            removeLine(at0);
        }
        return;
    }
    UndoAtom a;
    a.kind = UndoAtom::RemoveLines;
    a.line = at0;
    a.off = static_cast<std::uint64_t>(n);
    a.text = pending.bytes.size();
    pending.bytes.reserve(pending.bytes.size() + total);
    lines.forEach(at0, at0 + n, [&](std::int64_t, std::string_view t, ChangeState st) {
        putU32(pending.bytes, t.size());
        // Unlike in insertLines, a state byte stands between length and text, since removed lines
        // may differ in state. The replay of RemoveLines relies on this layout.
        pending.bytes.push_back(static_cast<char>(st));
        pending.bytes.append(t);
    });
    pending.atoms.push_back(a);
    storeEraseMany(at0, n);
}

// --- Replay ------------------------------------------------------------------------------------------

namespace {

// Atoms i and i+1 form a run that one pass over the line can replay: same line, in order, apart.
bool chained(const UndoAtom& a, const UndoAtom& b) {
    // An atom's offset counts in the line as it was after the atoms before it. If one put 3 bytes
    // at offset 2, the next is chained from offset 5 on; at offset 4 it would change the new text,
    // which a single pass cannot replay.
    return a.kind == UndoAtom::Replace && b.kind == UndoAtom::Replace && a.line == b.line &&
           b.off >= a.off + a.newLen;
}

}  // namespace

// Redo runs the atoms in recorded order and undo from last to first, since lines and offsets of an
// atom fit the text only as it stood at that moment. It goes through the store functions and so
// records nothing; caret and held blanks are left to restore.
void Editor::Impl::applyStep(const UndoStep& step, bool forward) {
    const auto& atoms = step.atoms;
    const std::string& arena = step.bytes;
    auto oldText = [&](const UndoAtom& a) { return std::string_view(arena).substr(a.text, a.oldLen); };
    auto newText = [&](const UndoAtom& a) {
        return std::string_view(arena).substr(a.text + a.oldLen, a.newLen);
    };
    const std::size_t n = atoms.size();

    // Replays the Replace run atoms[first..last] (inclusive, in recorded order) in one pass.
    auto replayRun = [&](std::size_t first, std::size_t last) {
        const std::int64_t line0 = atoms[first].line;
        std::string_view cur = lines.line(line0);
        std::string out;
        std::size_t src = 0;
        if (forward) {
            std::int64_t delta = 0;
            for (std::size_t k = first; k <= last; ++k) {
                const UndoAtom& a = atoms[k];
                // Takes off the growth caused by earlier atoms to get the place in the old line.
                // Turning "aXbXc" into "aYYbYYc" records offsets 1 and 4; with delta 1 after the
                // first, the second is found at 4 - 1 = 3.
                std::size_t at = static_cast<std::size_t>(static_cast<std::int64_t>(a.off) - delta);
                out.append(cur.substr(src, at - src));
                out.append(newText(a));
                src = at + a.oldLen;
                delta += static_cast<std::int64_t>(a.newLen) - static_cast<std::int64_t>(a.oldLen);
            }
        } else {
            // Later atoms of a run lie right of earlier ones' new text, so each new text still stands at
            // its recorded offset in the line as it is now.
            for (std::size_t k = first; k <= last; ++k) {
                const UndoAtom& a = atoms[k];
                // Undoing the same example on "aYYbYYc": "a" and "X" are written and src becomes
                // 3, then "b" and "X" with src 6, and the rest "c" gives "aXbXc".
                out.append(cur.substr(src, a.off - src));
                out.append(oldText(a));
                src = a.off + a.newLen;
            }
        }
        out.append(cur.substr(std::min(src, cur.size())));
        storeSetLine(line0, out);
        // The first atom of the run holds the state from before all of them; the later ones
        // recorded Changed.
        storeState(line0, forward ? ChangeState::Changed : atoms[first].s1);
    };

    auto applyOne = [&](const UndoAtom& a) {
        switch (a.kind) {
            case UndoAtom::Replace:
                break;  // handled by replayRun
            case UndoAtom::Split:
                if (forward) {
                    std::string_view cur = lines.line(a.line);
                    std::string head(cur.substr(0, a.off)), tail(cur.substr(a.off));
                    storeSetLine(a.line, head);
                    storeState(a.line, ChangeState::Changed);
                    storeInsert(a.line + 1, tail, ChangeState::Changed);
                } else {
                    std::string joined(lines.line(a.line));
                    joined.append(lines.line(a.line + 1));
                    // As in joinLines, bookmarks of the lower line must move before it is erased.
                    for (auto& b : bookmarks)
                        if (b && b->line - 1 == a.line + 1) b->line = a.line + 1;
                    storeErase(a.line + 1);
                    storeSetLine(a.line, joined);
                    storeState(a.line, a.s1);
                }
                break;
            case UndoAtom::Join:
                if (forward) {
                    std::string joined(lines.line(a.line));
                    joined.append(lines.line(a.line + 1));
                    for (auto& b : bookmarks)
                        if (b && b->line - 1 == a.line + 1) b->line = a.line + 1;
                    storeErase(a.line + 1);
                    storeSetLine(a.line, joined);
                    storeState(a.line, ChangeState::Changed);
                } else {
                    std::string_view cur = lines.line(a.line);
                    std::string head(cur.substr(0, a.off)), tail(cur.substr(a.off));
                    storeSetLine(a.line, head);
                    storeState(a.line, a.s1);
                    // The lower line gets its own recorded state, which may differ from that of
                    // the upper one.
                    storeInsert(a.line + 1, tail, a.s2);
                }
                break;
            case UndoAtom::InsertLine:
                if (forward)
                    storeInsert(a.line, newText(a), a.s1);
                else
                    storeErase(a.line);
                break;
            case UndoAtom::RemoveLine:
                if (forward)
                    storeErase(a.line);
                else
                    storeInsert(a.line, oldText(a), a.s1);
                break;
            case UndoAtom::InsertLines:
            case UndoAtom::RemoveLines: {
                const auto n = static_cast<std::int64_t>(a.off);
                // True for redoing an insertion and for undoing a removal; the other two cases
                // erase the block.
                const bool inserting = (a.kind == UndoAtom::InsertLines) == forward;
                if (!inserting) {
                    storeEraseMany(a.line, n);
                    break;
                }
                // Put the lines back in runs of equal state.
                const bool withState = a.kind == UndoAtom::RemoveLines;
                std::size_t at = a.text;
                std::int64_t dest = a.line;
                std::vector<std::string> run;
                run.reserve(static_cast<std::size_t>(n));
                ChangeState runState = ChangeState::Changed;
                for (std::int64_t k = 0; k < n; ++k) {
                    const std::uint32_t len = getU32(arena, at);
                    ChangeState st = ChangeState::Changed;
                    if (withState) st = static_cast<ChangeState>(arena[at++]);
                    // storeInsertMany takes one state for all its lines, so a change of state ends
                    // the run. Two Changed lines followed by one of another state make two calls,
                    // the second two lines further down.
                    if (!run.empty() && st != runState) {
                        storeInsertMany(dest, run, runState);
                        dest += static_cast<std::int64_t>(run.size());
                        run.clear();
                    }
                    runState = st;
                    run.emplace_back(arena, at, len);
                    at += len;
                }
                storeInsertMany(dest, run, runState);
                break;
            }
        }
    };

    if (forward) {
        for (std::size_t i = 0; i < n;) {
            if (atoms[i].kind == UndoAtom::Replace) {
                std::size_t j = i;
                while (j + 1 < n && chained(atoms[j], atoms[j + 1])) ++j;
                replayRun(i, j);
                i = j + 1;
            } else {
                applyOne(atoms[i]);
                ++i;
            }
        }
    } else {
        for (std::size_t i = n; i > 0;) {
            std::size_t last = i - 1;
            if (atoms[last].kind == UndoAtom::Replace) {
                // Looks left for the start of the run; replayRun then still goes through it from
                // left to right.
                std::size_t first = last;
                while (first > 0 && chained(atoms[first - 1], atoms[first])) --first;
                replayRun(first, last);
                i = first;
            } else {
                applyOne(atoms[last]);
                i = last;
            }
        }
    }
}

// Nothing is clamped here, so the text must already be the one the snapshot was taken with.
void Editor::Impl::restore(const EditSnapshot& s) {
    caret = s.caret;
    anchor = s.anchor;
    selShape = s.shape;
    heldLine = s.heldLine;
    held = s.held;
}

// --- Scopes and notification -------------------------------------------------------------------------

void Editor::Impl::beginNotify() {
    // Only the outermost scope takes the starting values, so nested edits reach the listener as
    // one change.
    if (notifyDepth++ > 0) return;
    dirtyFirst = std::numeric_limits<std::int64_t>::max();
    dirtyLast = -1;
    structFirst = std::numeric_limits<std::int64_t>::max();
    countAtStart = lines.count();
    caretAtStart = caret;
    anchorAtStart = anchor;
    shapeAtStart = selShape;
    modeChanged = false;
    topAtStart = topLine;
    leftAtStart = leftCell;
    resetPending = false;
}

void Editor::Impl::endNotify() {
    if (--notifyDepth > 0) return;
    if (!listener) return;
    if (resetPending) {
        listener->documentReset();
    } else {
        // Only the net change is reported: two lines inserted and one removed count as one
        // inserted line, at the lowest place touched.
        const std::int64_t delta = lines.count() - countAtStart;
        if (delta != 0) {
            std::int64_t at = std::min(structFirst, lines.count());
            if (delta > 0)
                listener->linesInserted(at, delta);
            else
                listener->linesDeleted(at, -delta);
        }
        if (dirtyLast >= 0 && lines.count() > 0) {
            // Erasing the last line marks an index that no longer exists, so both ends are cut to
            // the last line there is.
            std::int64_t first = std::min(dirtyFirst, lines.count() - 1);
            std::int64_t last = std::min(dirtyLast, lines.count() - 1);
            if (delta != 0) last = lines.count() - 1;  // everything below moved
            listener->linesChanged(first, std::max(first, last));
        }
    }
    if (resetPending || caret != caretAtStart || anchor != anchorAtStart || selShape != shapeAtStart ||
        modeChanged || dirtyLast >= 0)
        listener->caretMoved();
    if (topLine != topAtStart || leftCell != leftAtStart) listener->scrolled();
}

// The notify scope is opened even for a nested edit, because endEdit closes one on each of its
// ways out. Kind and groupable of a nested call are ignored; those of the outermost one hold for
// the whole step.
void Editor::Impl::beginEdit(int kind, bool groupable) {
    beginNotify();
    if (editDepth++ > 0) return;
    pending = UndoStep();
    pending.kind = kind;
    pending.groupable = groupable;
    pending.before = snapshot();
}

void Editor::Impl::endEdit() {
    if (--editDepth > 0) {
        endNotify();
        return;
    }
    // Edits may have shortened the lines under the caret and anchor (replace-all, other lines' edits).
    caret = clampPos(*this, caret);
    // Clamping comes before settleHeld, which compares the held line with the caret's line, and
    // both come before the snapshot that redo will restore.
    anchor = clampPos(*this, anchor);
    settleHeld();
    UndoStep step = std::move(pending);
    pending = UndoStep();
    // Held blanks are not part of the text, so a change in them alone yields no atom but still
    // makes a step that undo can take back.
    const bool heldChanged = step.before.heldLine != heldLine || step.before.held != held;
    if (!step.atoms.empty() || heldChanged) {
        step.after = snapshot();
        const bool startsAtCaret = step.before.caret == step.before.anchor;
        // An edit joins the step before it only when it began without a selection, exactly where
        // that step left the caret, and is of the same kind.
        if (step.groupable && groupOpen && !undoSteps.empty() && startsAtCaret) {
            UndoStep& top = undoSteps.back();
            if (top.groupable && top.kind == step.kind && top.after.caret == step.before.caret) {
                const std::uint64_t base = top.bytes.size();
                top.bytes.append(step.bytes);
                for (UndoAtom a : step.atoms) {
                    // The offsets counted from the start of this step's own bytes, which now
                    // follow those of the older step: with 10 bytes there, offset 3 becomes 13.
                    a.text += base;
                    top.atoms.push_back(a);
                }
                // `before` of the older step stays, so one undo leads back to the start of the
                // whole group.
                top.after = std::move(step.after);
                redoSteps.clear();
                scrollCaretIntoView();
                endNotify();
                return;
            }
        }
        undoSteps.push_back(std::move(step));
        if (undoSteps.size() > kMaxUndo) undoSteps.pop_front();
        // Undone steps were recorded against a text that this edit has changed, so they can no
        // longer be replayed.
        redoSteps.clear();
        groupOpen = undoSteps.back().groupable;
    } else if (caret != step.before.caret || anchor != step.before.anchor) {
        groupOpen = false;  // the caret went elsewhere: the next edit starts a new step
    }
    scrollCaretIntoView();
    endNotify();
}

// Held blanks last only while the caret stays on their line. The line is marked because its
// effective text loses them; a heldLine past the end has no line to mark.
void Editor::Impl::settleHeld() {
    if (heldLine != 0 && (heldLine != caret.line || held.empty() || heldLine > lines.count())) {
        if (heldLine <= lines.count()) markDirty(heldLine - 1, heldLine - 1);
        heldLine = 0;
        held.clear();
    }
}

// Takes spaces and tabs off the end of a line, counted from 1. On the caret's line they are held
// instead of lost, so that effective still returns them.
void Editor::Impl::trimLine(std::int64_t line1) {
    if (line1 < 1 || line1 > lines.count()) return;
    std::string_view t = lines.line(line1 - 1);
    std::size_t end = t.size();
    while (end > 0 && (t[end - 1] == ' ' || t[end - 1] == '\t')) --end;
    if (end == t.size()) return;
    // A copy, since `t` looks into the line that deleteText is about to change.
    std::string blanks(t.substr(end));
    deleteText(line1 - 1, end, blanks.size());
    if (line1 == caret.line) {
        if (heldLine == line1)
            held = blanks + held;
        else
            held = std::move(blanks);
        heldLine = line1;
    }
}

std::string Editor::Impl::effective(std::int64_t line1) const {
    std::string s(text(line1));
    if (heldLine == line1) s += held;
    return s;
}

void Editor::Impl::ensureLine() {
    // Goes through insertLine rather than the store, so that the added empty line is recorded and
    // can be undone.
    if (lines.count() == 0) insertLine(0, {});
}

}  // namespace zelkon::editor
