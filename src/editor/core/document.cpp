// The document's storage code and its primitives. A primitive writes its undo record and then changes the
// store through the same storage functions that undo and redo replay the records with.
#include "editor/core/document.h"

#include <algorithm>
#include <limits>

#include "editor/core/columns.h"
#include "editor/core/grow.h"
#include "editor/core/progress.h"

namespace zelkon::editor {

namespace {

void putU32(std::string& out, std::size_t v) {
    const auto x = static_cast<std::uint32_t>(v);
    out.append(reinterpret_cast<const char*>(&x), sizeof x);
}

}  // namespace

// --- Change collection and long lines ------------------------------------------------------------------

void Document::startChanges() {
    changes_ = DocumentChanges();
    changes_.countAtStart = count();
}

void Document::markDirty(std::int64_t first0, std::int64_t last0) {
    changes_.first = std::min(changes_.first, first0 + 1);
    changes_.last = std::max(changes_.last, last0 + 1);
}

// Display width of a line when it may reach kMaxLeftChar cells (a character takes at most 8 cells, a tab);
// 0 for a shorter line, which never moves the caret's limit. Measured before the store changes, since it
// reads the line and cannot fail.
std::int64_t Document::wideCells(std::string_view t) {
    if (t.size() * kTabWidth < static_cast<std::size_t>(kMaxLeftChar)) return 0;
    const std::int64_t w = lineCells(t);
    return w >= kMaxLeftChar ? w : 0;
}

// Called after the store changed, with the widths measured before, so it must not fail: without memory
// for the count the widths are forgotten and measured again at the next query.
void Document::noteLength(std::int64_t oldWide, std::int64_t newWide) {
    if (!longKnown_) return;
    if (oldWide > 0) {
        auto it = longLengths_.find(static_cast<std::uint64_t>(oldWide));
        if (it != longLengths_.end() && --it->second == 0) longLengths_.erase(it);
    }
    if (newWide > 0) {
        try {
            ++longLengths_[static_cast<std::uint64_t>(newWide)];
        } catch (...) {
            longLengths_.clear();
            longKnown_ = false;
        }
    }
}

std::int64_t Document::maxCaretColumn() const {
    if (!longKnown_) {
        longLengths_.clear();
        lines_.forEach(0, lines_.count(), [&](std::int64_t i, std::string_view s, ChangeState) {
            if (s.size() * kTabWidth < static_cast<std::size_t>(kMaxLeftChar)) return;
            // A long line gets its marks on the way, so that its first edit measures only what changed.
            CellMarks* m = marksOf(i, s.size());
            const std::int64_t w = m ? wideOnly(m->width(s)) : wideCells(s);
            if (w > 0) ++longLengths_[static_cast<std::uint64_t>(w)];
        });
        longKnown_ = true;
    }
    if (longLengths_.empty()) return kMaxLeftChar;
    return std::max<std::int64_t>(kMaxLeftChar, static_cast<std::int64_t>(longLengths_.rbegin()->first) + 1);
}

// --- Display cells of long lines ------------------------------------------------------------------------

CellMarks* Document::findMarks(std::int64_t i) const noexcept {
    for (LineMarks& m : marks_)
        if (m.line0 == i) return &m.marks;
    return nullptr;
}

CellMarks* Document::marksOf(std::int64_t i, std::size_t size) const noexcept {
    if (i < 0 || static_cast<std::int64_t>(size) < CellMarks::kStride) return nullptr;
    if (CellMarks* m = findMarks(i)) return m;
    try {
        if (marks_.size() >= kMarkedLines) marks_.erase(marks_.begin());
        return &marks_.emplace_back(LineMarks{i, CellMarks()}).marks;
    } catch (...) {
        return nullptr;
    }
}

std::int64_t Document::cellOfByte(std::int64_t line, std::int64_t at) const {
    const std::string_view t = text(line);
    if (CellMarks* m = marksOf(line - 1, t.size())) return m->cellOfByte(t, at);
    return editor::cellOfByte(t, at);
}

std::int64_t Document::byteOfCell(std::int64_t line, std::int64_t cell) const {
    const std::string_view t = text(line);
    if (CellMarks* m = marksOf(line - 1, t.size())) return m->byteOfCell(t, cell);
    return editor::byteOfCell(t, cell);
}

std::int64_t Document::cells(std::int64_t line) const {
    const std::string_view t = text(line);
    if (CellMarks* m = marksOf(line - 1, t.size())) return m->width(t);
    return lineCells(t);
}

CellMark Document::boundaryBefore(std::int64_t line, std::int64_t cell) const {
    const std::string_view t = text(line);
    if (CellMarks* m = marksOf(line - 1, t.size())) return m->boundaryBefore(t, cell);
    return CellMark{};
}

std::int64_t Document::wideCellsOf(std::int64_t i) const {
    const std::string_view t = lines_.line(i);
    if (CellMarks* m = marksOf(i, t.size())) return wideOnly(m->width(t));
    return wideCells(t);
}

std::int64_t Document::measureChange(std::int64_t i, std::string_view t, std::size_t samePrefix,
                                     CellMark& tip) const {
    CellMarks* m = static_cast<std::int64_t>(t.size()) >= CellMarks::kStride ? findMarks(i) : nullptr;
    if (!m) return -1;
    const auto n = static_cast<std::int64_t>(t.size());
    const CellMark start = m->startFor(t, std::min(samePrefix, t.size()));
    constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();
    tip = advanceCells(t, start, std::max(start.byte, n - 8), kNoLimit);
    return advanceCells(t, tip, n, kNoLimit).cell;
}

Document::NewWidth Document::measureNew(std::int64_t i, std::string_view text, std::size_t samePrefix) const {
    NewWidth w;
    w.cells = measureChange(i, text, samePrefix, w.tip);
    w.wide = !longKnown_ ? 0 : w.cells >= 0 ? wideOnly(w.cells) : wideCells(text);
    return w;
}

void Document::widthChanged(std::int64_t i, std::size_t samePrefix, std::int64_t oldWide, const NewWidth& w) {
    noteLength(oldWide, w.wide);
    marksChanged(i, samePrefix, w.cells, w.tip);
    markDirty(i, i);
}

void Document::marksChanged(std::int64_t i, std::size_t samePrefix, std::int64_t width,
                            CellMark tip) noexcept {
    CellMarks* m = findMarks(i);
    if (!m) return;
    if (static_cast<std::int64_t>(lines_.line(i).size()) < CellMarks::kStride) {
        std::erase_if(marks_, [i](const LineMarks& lm) { return lm.line0 == i; });
        return;
    }
    m->changedFrom(samePrefix, width, tip);
}

void Document::marksShifted(const LineShift& s) noexcept {
    std::erase_if(marks_, [&](const LineMarks& m) { return s.removes(m.line0 + 1); });
    for (LineMarks& m : marks_) m.line0 = s.map(m.line0 + 1) - 1;
}

// --- Storage -------------------------------------------------------------------------------------------

// The storage functions below change the store whole or throw before changing it.

void Document::setLine(std::int64_t i, std::string_view t, std::size_t samePrefix) {
    const std::int64_t oldWide = longKnown_ ? wideCellsOf(i) : 0;
    // A long line with marks is measured from the last mark the change leaves valid: typing at the end
    // of a line of 100 MB measures a few bytes.
    const NewWidth w = measureNew(i, t, samePrefix);
    lines_.setLine(i, t);
    widthChanged(i, samePrefix, oldWide, w);
}

void Document::editLine(std::int64_t i, std::size_t offset, std::size_t len, std::string_view with) {
    const std::int64_t oldWide = longKnown_ ? wideCellsOf(i) : 0;
    lines_.replaceBytes(i, offset, len, with);
    // Nothing below fails: the line is measured from the last mark before the change, as in setLine.
    widthChanged(i, offset, oldWide, measureNew(i, lines_.line(i), offset));
}

void Document::setState(std::int64_t i, ChangeState s) {
    if (lines_.state(i) != s) {
        lines_.setState(i, s);
        markDirty(i, i);
    }
}

void Document::putLine(std::int64_t at0, std::string_view text, ChangeState s) {
    const std::int64_t newWide = longKnown_ ? wideCells(text) : 0;
    lines_.insert(at0, text, s);
    noteLength(0, newWide);
    linesShifted(LineShift::inserted(at0 + 1, 1));
}

void Document::linesShifted(const LineShift& s) noexcept {
    const std::int64_t at0 = s.at - 1;
    markStructure(at0);
    markDirty(at0, s.count > 0 ? at0 + s.count - 1 : at0);
    marksShifted(s);
    bookmarks_.linesShifted(s);
    if (watcher_) watcher_->linesShifted(s);
}

void Document::dropLines(std::int64_t at0, std::int64_t n, bool intoAbove) {
    if (n <= 0) return;
    if (longKnown_)
        lines_.forEach(at0, at0 + n, [&](std::int64_t i, std::string_view t, ChangeState) {
            CellMarks* m = t.size() >= static_cast<std::size_t>(CellMarks::kStride) ? findMarks(i) : nullptr;
            noteLength(m ? wideOnly(m->width(t)) : wideCells(t), 0);
        });
    lines_.erase(at0, n);
    linesShifted(LineShift::removed(at0 + 1, n, intoAbove));
}

void Document::cutLine(std::int64_t line0, std::size_t offset, ChangeState head, ChangeState tail) {
    const std::int64_t oldWide = longKnown_ ? wideCellsOf(line0) : 0;
    const std::string_view cur = lines_.line(line0);
    const NewWidth w = measureNew(line0, cur.substr(0, offset), offset);
    // The new line copies the tail before the store moves anything; cutting the head off cannot fail.
    putLine(line0 + 1, cur.substr(offset), tail);
    lines_.truncate(line0, offset);
    widthChanged(line0, offset, oldWide, w);
    setState(line0, head);
}

void Document::cutEnd(std::int64_t line0, std::size_t n) noexcept {
    const std::int64_t oldWide = longKnown_ ? wideCellsOf(line0) : 0;
    const NewWidth w = measureNew(line0, lines_.line(line0).substr(0, n), n);
    lines_.truncate(line0, n);
    widthChanged(line0, n, oldWide, w);
}

void Document::glueLines(std::int64_t line0, ChangeState s) {
    const std::string_view upper = lines_.line(line0);
    const std::string_view lower = lines_.line(line0 + 1);
    scratch_.clear();
    scratch_.reserve(upper.size() + lower.size());
    scratch_.append(upper);
    scratch_.append(lower);
    setLine(line0, scratch_, upper.size());  // the last step that can fail
    // Bookmarks on the lower line move up with its text.
    dropLines(line0 + 1, 1, true);
    setState(line0, s);
}

// Rewrites the line `cur` (the text of the records' line) for the Replace records [first, last] (in
// recorded order, each right of the one before's new text) in one pass: forward puts their new texts in,
// backward their old ones.
void Document::rewriteRun(std::string_view cur, const UndoRecord* first, const UndoRecord* last,
                          const std::string& arena, bool forward) {
    const std::string_view bytes(arena);
    const std::int64_t line0 = first->line;
    if (first == last) {
        // A change that only cuts the line's end (Backspace there, undo of typing there) keeps the
        // line's bytes where they are instead of copying the rest of the line.
        const std::size_t put = forward ? first->newLen : first->oldLen;
        const std::size_t gone = forward ? first->oldLen : first->newLen;
        if (put == 0 && gone > 0 && first->offset + gone == cur.size()) {
            cutEnd(line0, first->offset);
        } else {
            // One change is made in place: the line's bytes after it move, the ones before stay.
            const std::size_t from = forward ? first->text + first->oldLen : first->text;
            editLine(line0, first->offset, gone, bytes.substr(from, put));
        }
        setState(line0, forward ? ChangeState::Changed : first->state);
        return;
    }
    std::size_t grows = 0;
    for (const UndoRecord* r = first; r <= last; ++r) grows += forward ? r->newLen : r->oldLen;
    scratch_.clear();
    scratch_.reserve(cur.size() + grows);
    std::size_t src = 0;
    std::int64_t delta = 0;
    for (const UndoRecord* r = first; r <= last; ++r) {
        if (forward) {
            // The offset counts in the line as earlier records of the run left it.
            const auto at = static_cast<std::size_t>(static_cast<std::int64_t>(r->offset) - delta);
            scratch_.append(cur.substr(src, at - src));
            scratch_.append(bytes.substr(r->text + r->oldLen, r->newLen));
            src = at + r->oldLen;
            delta += static_cast<std::int64_t>(r->newLen) - static_cast<std::int64_t>(r->oldLen);
        } else {
            // Later records lie right of earlier ones' new text, so each new text still stands at its
            // recorded offset in the line as it is now.
            scratch_.append(cur.substr(src, r->offset - src));
            scratch_.append(bytes.substr(r->text, r->oldLen));
            src = r->offset + r->newLen;
        }
    }
    scratch_.append(cur.substr(std::min(src, cur.size())));
    // Records lie left to right: the first one's offset is where the line starts to differ.
    setLine(line0, scratch_, first->offset);
    setState(line0, forward ? ChangeState::Changed : first->state);
}

// --- Primitives ----------------------------------------------------------------------------------------

void Document::prepareRecord(std::size_t bytes) {
    undo_.prepare();
    growFor(pending_.records, 1);
    // A large record gets room for the few small ones that usually follow it (the rest of a deletion), so
    // that they do not double a buffer of a gigabyte.
    growFor(pending_.bytes, bytes >= (std::size_t{1} << 20) ? bytes + bytes / 64 : bytes);
}

UndoRecord& Document::record(UndoRecord::Kind kind, std::int64_t line0) {
    UndoRecord& r = pending_.records.emplace_back();
    r.kind = kind;
    r.line = line0;
    r.state = lines_.state(line0);
    r.text = pending_.bytes.size();
    return r;
}

void Document::dropRecord(std::size_t bytesBefore) noexcept {
    pending_.records.pop_back();
    pending_.bytes.resize(bytesBefore);
}

void Document::replaceText(std::int64_t line, std::size_t offset, std::size_t len, std::string_view with) {
    const std::int64_t line0 = line - 1;
    if (line0 < 0 || line0 >= lines_.count()) return;
    {
        // Keep a caller's range inside the line rather than reading past it.
        const std::size_t size = lines_.line(line0).size();
        offset = std::min(offset, size);
        len = std::min(len, size - offset);
    }
    if (len == 0 && with.empty()) return;
    if (len >= kRecordLimit || with.size() >= kRecordLimit) {
        // Texts of 4 GiB or more: split so that every record's lengths fit.
        for (std::size_t left = len; left > 0;) {
            const std::size_t n = std::min<std::size_t>(left, kRecordLimit - 1);
            replaceText(line, offset, n, {});
            left -= n;
        }
        for (std::size_t at = 0; at < with.size(); at += kRecordLimit - 1)
            replaceText(line, offset + at, 0, with.substr(at, kRecordLimit - 1));
        return;
    }
    prepareRecord(len + with.size());
    const std::size_t base = pending_.bytes.size();
    UndoRecord& r = record(UndoRecord::Kind::Replace, line0);
    r.offset = offset;
    r.oldLen = static_cast<std::uint32_t>(len);
    r.newLen = static_cast<std::uint32_t>(with.size());
    const std::string_view cur = lines_.line(line0);
    pending_.bytes.append(cur.substr(offset, len));
    pending_.bytes.append(with);
    try {
        rewriteRun(cur, &r, &r, pending_.bytes, true);
    } catch (...) {
        dropRecord(base);
        throw;
    }
}

void Document::splitLine(std::int64_t line, std::size_t offset) {
    prepareRecord(0);
    const std::size_t base = pending_.bytes.size();
    UndoRecord& r = record(UndoRecord::Kind::Split, line - 1);
    r.offset = offset;
    try {
        cutLine(line - 1, offset, ChangeState::Changed, ChangeState::Changed);
    } catch (...) {
        dropRecord(base);
        throw;
    }
}

void Document::joinLines(std::int64_t line) {
    prepareRecord(0);
    const std::size_t base = pending_.bytes.size();
    UndoRecord& r = record(UndoRecord::Kind::Join, line - 1);
    r.nextState = lines_.state(line);
    r.offset = lines_.line(line - 1).size();
    try {
        glueLines(line - 1, ChangeState::Changed);
    } catch (...) {
        dropRecord(base);
        throw;
    }
}

void Document::insertLines(std::int64_t at, const std::vector<std::string_view>& texts) {
    if (texts.empty()) return;
    const std::int64_t at0 = at - 1;
    for (std::string_view t : texts)
        if (t.size() >= kRecordLimit) {  // a line of 4 GiB or more: its text goes in by pieces
            insertLines(at, std::vector<std::string_view>(texts.size()));
            for (std::size_t k = 0; k < texts.size(); ++k)
                insertText(at + static_cast<std::int64_t>(k), 0, texts[k]);
            return;
        }
    if (texts.size() > kRecordLimit) {
        const auto piece = static_cast<std::ptrdiff_t>(kRecordLimit);
        insertLines(at, std::vector<std::string_view>(texts.begin(), texts.begin() + piece));
        insertLines(at + piece, std::vector<std::string_view>(texts.begin() + piece, texts.end()));
        return;
    }
    std::size_t total = 0;
    for (std::string_view t : texts) total += sizeof(std::uint32_t) + t.size();
    prepareRecord(total);
    const std::size_t base = pending_.bytes.size();
    UndoRecord& r = record(UndoRecord::Kind::InsertLines, at0);
    r.state = ChangeState::Changed;
    r.lineCount = static_cast<std::uint32_t>(texts.size());
    for (std::string_view t : texts) {
        putU32(pending_.bytes, t.size());
        pending_.bytes.append(t);
    }
    // The lines go in straight from the record's bytes.
    try {
        putRecordedLines(r, pending_.bytes, false, {});
    } catch (...) {
        dropRecord(base);
        throw;
    }
}

void Document::removeLines(std::int64_t at, std::int64_t n) {
    const std::int64_t at0 = at - 1;
    n = std::min(n, lines_.count() - at0);
    if (n <= 0 || at0 < 0) return;
    if (fewStay(at0, n)) {
        takeLines(at0, n);
        return;
    }
    if (static_cast<std::uint64_t>(n) > kRecordLimit) {
        removeLines(at, static_cast<std::int64_t>(kRecordLimit));
        removeLines(at, n - static_cast<std::int64_t>(kRecordLimit));
        return;
    }
    bool huge = false;
    std::size_t total = 0;
    lines_.forEach(at0, at0 + n, [&](std::int64_t, std::string_view t, ChangeState) {
        huge = huge || t.size() >= kRecordLimit;
        total += t.size() + sizeof(std::uint32_t) + 1;
    });
    if (huge) {  // a line of 4 GiB or more: its text goes out by pieces first
        for (std::int64_t k = 0; k < n; ++k) removeText(at + k, 0, lines_.line(at0 + k).size());
        total = static_cast<std::size_t>(n) * (sizeof(std::uint32_t) + 1);
    }
    prepareRecord(total);
    UndoRecord& r = record(UndoRecord::Kind::RemoveLines, at0);
    r.lineCount = static_cast<std::uint32_t>(n);
    lines_.forEach(at0, at0 + n, [&](std::int64_t, std::string_view t, ChangeState st) {
        putU32(pending_.bytes, t.size());
        pending_.bytes.push_back(static_cast<char>(st));
        pending_.bytes.append(t);
    });
    dropLines(at0, n);  // cannot fail
}

namespace {

// The lines of a store outside [at0, at0 + n), with their states.
class KeptLines final : public LineSource {
  public:
    KeptLines(const LineStore& lines, std::int64_t at0, std::int64_t n) : lines_(lines), at0_(at0), n_(n) {}
    std::size_t size() const override { return static_cast<std::size_t>(lines_.count() - n_); }
    std::string_view next(ChangeState& state) override {
        const std::int64_t i = next_ < at0_ ? next_ : next_ + n_;
        ++next_;
        state = lines_.state(i);
        return lines_.line(i);
    }

  private:
    const LineStore& lines_;
    std::int64_t at0_;
    std::int64_t n_;
    std::int64_t next_ = 0;
};

}  // namespace

// Many lines go and what stays, lines and bytes, is at most a quarter of what goes (a line counted as
// the 16 bytes of its record besides its text).
bool Document::fewStay(std::int64_t at0, std::int64_t n) const {
    const std::int64_t kept = lines_.count() - n;
    if (n < static_cast<std::int64_t>(LineStore::kDefaultBlockRecords) || kept * 4 > n) return false;
    std::int64_t keptBytes = 0;
    auto add = [&keptBytes](std::int64_t, std::string_view t, ChangeState) {
        keptBytes += static_cast<std::int64_t>(t.size());
    };
    lines_.forEach(0, at0, add);
    lines_.forEach(at0 + n, lines_.count(), add);
    const std::int64_t goneBytes = lines_.byteCount() - keptBytes;
    return (keptBytes + 16 * kept) * 4 <= goneBytes + 16 * n;
}

void Document::takeLines(std::int64_t at0, std::int64_t n) {
    prepareRecord(0);
    growFor(pending_.held, 1);
    auto other = std::make_unique<HeldLines>();
    KeptLines kept(lines_, at0, n);
    other->lines.insertMany(0, kept);
    if (longKnown_) {
        auto count = [&](std::int64_t first, std::int64_t last) {
            lines_.forEach(first, last, [&](std::int64_t, std::string_view t, ChangeState) {
                if (const std::int64_t w = wideCells(t); w > 0)
                    ++other->longLengths[static_cast<std::uint64_t>(w)];
            });
        };
        count(0, at0);
        count(at0 + n, lines_.count());
        other->longKnown = true;
    }
    // From here nothing fails.
    UndoRecord& r = record(UndoRecord::Kind::TakeLines, at0);
    r.offset = static_cast<std::uint64_t>(n);
    r.text = pending_.held.size();
    pending_.held.push_back(std::move(other));
    swapHeld(r, *pending_.held.back(), true);
}

void Document::swapHeld(const UndoRecord& r, HeldLines& other, bool removing) noexcept {
    const std::int64_t at0 = r.line;
    const auto n = static_cast<std::int64_t>(r.offset);
    // The lines that stay are the same text in both; they keep the change states they have now, which a
    // save may have changed since the other version was put aside.
    const std::int64_t kept = lines_.count() - (removing ? n : 0);
    for (std::int64_t k = 0; k < kept; ++k) {
        const std::int64_t inWhole = k < at0 ? k : k + n;
        other.lines.setState(removing ? k : inWhole, lines_.state(removing ? inWhole : k));
    }
    // Move assignment of a store exchanges the two stores' contents without allocating.
    lines_ = std::move(other.lines);
    std::swap(longKnown_, other.longKnown);
    longLengths_.swap(other.longLengths);
    linesShifted(removing ? LineShift::removed(at0 + 1, n) : LineShift::inserted(at0 + 1, n));
}

void Document::replaceAll(LineStore&& lines) {
    // Everything that allocates first: the new lines' survey and their long-line count.
    std::vector<std::int64_t> marked;
    std::vector<std::size_t> longLines;
    lines.survey(static_cast<std::size_t>(kMaxLeftChar / kTabWidth), marked, longLines);
    std::map<std::uint64_t, std::int64_t> lengths;  // empty: long lines are measured when first asked
    // The histories are emptied also when the document had no lines: their steps refer to lines that
    // are gone and would corrupt the new text if replayed.
    undo_.clear();
    redo_.clear();
    groupOpen_ = false;
    for (std::int64_t i : marked) lines.setState(i, ChangeState::None);
    lines_ = std::move(lines);
    longLengths_.swap(lengths);
    marks_.clear();
    // Lines long enough to reach kMaxLeftChar cells are measured at the first query.
    longKnown_ = longLines.empty();
    changes_.reset = true;
}

void Document::markSaved() {
    // Nothing here allocates, so that a save that has written its file cannot fail afterwards; a state is
    // no part of the store's structure, so it may change while the store is walked. The file is written,
    // so the work can no longer be called off either.
    ProgressMeter progress(lines_.count(), kProgressBlock / 64, ProgressMeter::Cancel::Ignored);
    lines_.forEach(0, lines_.count(), [this, &progress](std::int64_t i, std::string_view, ChangeState s) {
        if (s == ChangeState::Changed) setState(i, ChangeState::Saved);
        progress.advance(1);
    });
    groupOpen_ = false;
}

}  // namespace zelkon::editor
