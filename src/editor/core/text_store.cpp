// The text's raw operations, its long lines' widths and display marks, and the change collection.
#include "editor/core/text_store.h"

#include <algorithm>
#include <limits>

#include "editor/core/columns.h"
#include "editor/core/progress.h"

namespace zelkon::editor {

// --- Change collection and long lines ------------------------------------------------------------------

void TextStore::startChanges() {
    changes_ = DocumentChanges();
    changes_.countAtStart = count();
}

void TextStore::markDirty(std::int64_t first0, std::int64_t last0) {
    changes_.first = std::min(changes_.first, first0 + 1);
    changes_.last = std::max(changes_.last, last0 + 1);
}

// Display width of a line when it may reach kMaxLeftChar cells (a character takes at most 8 cells, a tab);
// 0 for a shorter line, which never moves the caret's limit. Measured before the store changes, since it
// reads the line and cannot fail.
std::int64_t TextStore::wideCells(std::string_view t) {
    if (t.size() * kTabWidth < static_cast<std::size_t>(kMaxLeftChar)) return 0;
    const std::int64_t w = lineCells(t);
    return w >= kMaxLeftChar ? w : 0;
}

// Called after the store changed, with the widths measured before, so it must not fail: without memory
// for the count the widths are forgotten and measured again at the next query.
void TextStore::noteLength(std::int64_t oldWide, std::int64_t newWide) {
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

std::int64_t TextStore::maxCaretColumn() const {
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

CellMarks* TextStore::findMarks(std::int64_t i) const noexcept {
    for (LineMarks& m : marks_)
        if (m.line0 == i) return &m.marks;
    return nullptr;
}

CellMarks* TextStore::marksOf(std::int64_t i, std::size_t size) const noexcept {
    if (i < 0 || static_cast<std::int64_t>(size) < CellMarks::kStride) return nullptr;
    if (CellMarks* m = findMarks(i)) return m;
    try {
        if (marks_.size() >= kMarkedLines) marks_.erase(marks_.begin());
        return &marks_.emplace_back(LineMarks{i, CellMarks()}).marks;
    } catch (...) {
        return nullptr;
    }
}

std::int64_t TextStore::cellOfByte(std::int64_t line, std::int64_t at) const {
    const std::string_view t = text(line);
    if (CellMarks* m = marksOf(line - 1, t.size())) return m->cellOfByte(t, at);
    return editor::cellOfByte(t, at);
}

std::int64_t TextStore::byteOfCell(std::int64_t line, std::int64_t cell) const {
    const std::string_view t = text(line);
    if (CellMarks* m = marksOf(line - 1, t.size())) return m->byteOfCell(t, cell);
    return editor::byteOfCell(t, cell);
}

std::int64_t TextStore::cells(std::int64_t line) const {
    const std::string_view t = text(line);
    if (CellMarks* m = marksOf(line - 1, t.size())) return m->width(t);
    return lineCells(t);
}

CellMark TextStore::boundaryBefore(std::int64_t line, std::int64_t cell) const {
    const std::string_view t = text(line);
    if (CellMarks* m = marksOf(line - 1, t.size())) return m->boundaryBefore(t, cell);
    return CellMark{};
}

std::int64_t TextStore::wideCellsOf(std::int64_t i, std::string_view t) const {
    if (CellMarks* m = marksOf(i, t.size())) return wideOnly(m->width(t));
    return wideCells(t);
}

std::int64_t TextStore::measureChange(std::int64_t i, std::string_view t, std::size_t samePrefix,
                                      CellMark& tip) const {
    CellMarks* m = static_cast<std::int64_t>(t.size()) >= CellMarks::kStride ? findMarks(i) : nullptr;
    if (!m) return -1;
    const auto n = static_cast<std::int64_t>(t.size());
    const CellMark start = m->startFor(t, std::min(samePrefix, t.size()));
    constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();
    tip = advanceCells(t, start, std::max(start.byte, n - 8), kNoLimit);
    return advanceCells(t, tip, n, kNoLimit).cell;
}

TextStore::NewWidth TextStore::measureNew(std::int64_t i, std::string_view text,
                                          std::size_t samePrefix) const {
    NewWidth w;
    w.cells = measureChange(i, text, samePrefix, w.tip);
    w.wide = !longKnown_ ? 0 : w.cells >= 0 ? wideOnly(w.cells) : wideCells(text);
    return w;
}

void TextStore::widthChanged(std::int64_t i, std::size_t samePrefix, std::int64_t oldWide,
                             const NewWidth& w) {
    noteLength(oldWide, w.wide);
    marksChanged(i, samePrefix, w.cells, w.tip);
    markDirty(i, i);
}

void TextStore::marksChanged(std::int64_t i, std::size_t samePrefix, std::int64_t width,
                             CellMark tip) noexcept {
    CellMarks* m = findMarks(i);
    if (!m) return;
    if (static_cast<std::int64_t>(lines_.line(i).size()) < CellMarks::kStride) {
        std::erase_if(marks_, [i](const LineMarks& lm) { return lm.line0 == i; });
        return;
    }
    m->changedFrom(samePrefix, width, tip);
}

void TextStore::marksShifted(const LineShift& s) noexcept {
    if (marks_.empty()) return;
    std::erase_if(marks_, [&](const LineMarks& m) { return s.removes(m.line0 + 1); });
    for (LineMarks& m : marks_) m.line0 = s.map(m.line0 + 1) - 1;
}

// --- Raw operations ------------------------------------------------------------------------------------

// The raw operations below record no undo and change the store whole or throw before changing it.

void TextStore::rawSetLine(std::int64_t i, std::string_view t, std::size_t samePrefix) {
    const std::int64_t oldWide = longKnown_ ? wideCellsOf(i) : 0;
    // A long line with marks is measured from the last mark the change leaves valid: typing at the end
    // of a line of 100 MB measures a few bytes.
    const NewWidth w = measureNew(i, t, samePrefix);
    lines_.setLine(i, t);
    widthChanged(i, samePrefix, oldWide, w);
}

void TextStore::rawSetLineAt(std::int64_t i, std::string_view text, const std::shared_ptr<const void>& owner,
                             sys::PageBuffer* pages, std::size_t at) {
    const std::int64_t oldWide = longKnown_ ? wideCellsOf(i) : 0;
    const NewWidth w = measureNew(i, text, 0);
    lines_.setLineAt(i, text, owner, pages, at);
    widthChanged(i, 0, oldWide, w);
}

void TextStore::rawEditLine(std::int64_t i, std::size_t offset, std::size_t len, std::string_view with) {
    const std::int64_t oldWide = longKnown_ ? wideCellsOf(i) : 0;
    lines_.replaceBytes(i, offset, len, with);
    // Nothing below fails: the line is measured from the last mark before the change, as in setLine.
    widthChanged(i, offset, oldWide, measureNew(i, lines_.line(i), offset));
}

void TextStore::rawSetState(std::int64_t i, ChangeState s) {
    if (lines_.state(i) != s) {
        lines_.setState(i, s);
        markDirty(i, i);
    }
}

void TextStore::rawInsertLine(std::int64_t at0, std::string_view text, ChangeState s) {
    const std::int64_t newWide = longKnown_ ? wideCells(text) : 0;
    lines_.insert(at0, text, s);
    noteLength(0, newWide);
    linesShifted(LineShift::inserted(at0 + 1, 1));
}

void TextStore::linesShifted(const LineShift& s) noexcept {
    const std::int64_t at0 = s.at - 1;
    markStructure(at0);
    markDirty(at0, s.count > 0 ? at0 + s.count - 1 : at0);
    marksShifted(s);
    for (LineWatcher* w : watchers_)
        if (w) w->linesShifted(s);
}

void TextStore::rawRemoveLines(std::int64_t at0, std::int64_t n, bool intoAbove) {
    if (n <= 0) return;
    if (longKnown_)
        lines_.forEach(at0, at0 + n, [&](std::int64_t i, std::string_view t, ChangeState) {
            CellMarks* m = t.size() >= static_cast<std::size_t>(CellMarks::kStride) ? findMarks(i) : nullptr;
            noteLength(m ? wideOnly(m->width(t)) : wideCells(t), 0);
        });
    lines_.erase(at0, n);
    linesShifted(LineShift::removed(at0 + 1, n, intoAbove));
}

void TextStore::rawSplit(std::int64_t line0, std::size_t offset, ChangeState head, ChangeState tail) {
    const std::int64_t oldWide = longKnown_ ? wideCellsOf(line0) : 0;
    const std::string_view cur = lines_.line(line0);
    const NewWidth w = measureNew(line0, cur.substr(0, offset), offset);
    // The new line copies the tail before the store moves anything; cutting the head off cannot fail.
    rawInsertLine(line0 + 1, cur.substr(offset), tail);
    lines_.truncate(line0, offset);
    widthChanged(line0, offset, oldWide, w);
    rawSetState(line0, head);
}

void TextStore::rawCutEnd(std::int64_t line0, std::size_t n) noexcept {
    const std::int64_t oldWide = longKnown_ ? wideCellsOf(line0) : 0;
    const NewWidth w = measureNew(line0, lines_.line(line0).substr(0, n), n);
    lines_.truncate(line0, n);
    widthChanged(line0, n, oldWide, w);
}

void TextStore::rawJoin(std::int64_t line0, ChangeState s) {
    const std::string_view upper = lines_.line(line0);
    const std::string_view lower = lines_.line(line0 + 1);
    scratch_.clear();
    scratch_.reserve(upper.size() + lower.size());
    scratch_.append(upper);
    scratch_.append(lower);
    rawSetLine(line0, scratch_, upper.size());  // the last step that can fail
    // Bookmarks on the lower line move up with its text.
    rawRemoveLines(line0 + 1, 1, true);
    rawSetState(line0, s);
}

// Rewrites the line `cur` (the text of the records' line) for the Replace records [first, last] (in
// recorded order, each right of the one before's new text) in one pass: forward puts their new texts in,
// backward their old ones.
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
bool TextStore::fewStay(std::int64_t at0, std::int64_t n) const {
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

void TextStore::rawSwapHeld(std::int64_t at0, std::int64_t n, HeldLines& other, bool removing) noexcept {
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

// Puts the lines of `source` in and counts their widths from the store, where they now are.
void TextStore::rawInsertLines(std::int64_t at0, LineSource& source,
                               const std::shared_ptr<const std::string>& pin) {
    const auto n = static_cast<std::int64_t>(source.size());
    lines_.insertMany(at0, source, pin);
    if (longKnown_)
        lines_.forEach(at0, at0 + n,
                       [&](std::int64_t, std::string_view t, ChangeState) { noteLength(0, wideCells(t)); });
    linesShifted(LineShift::inserted(at0 + 1, n));
}

std::unique_ptr<HeldLines> TextStore::rawHoldOthers(std::int64_t at0, std::int64_t n) const {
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
    return other;
}

void TextStore::rawReplaceAll(LineStore&& lines, const std::function<void(LineStore&)>& lastStep) {
    // Everything that allocates first: the new lines' survey and their long-line count.
    std::vector<std::int64_t> marked;
    std::vector<std::size_t> longLines;
    lines.survey(static_cast<std::size_t>(kMaxLeftChar / kTabWidth), marked, longLines);
    std::map<std::uint64_t, std::int64_t> lengths;  // empty: long lines are measured when first asked
    for (std::int64_t i : marked) lines.setState(i, ChangeState::None);
    if (lastStep) lastStep(lines);
    lines_ = std::move(lines);
    longLengths_.swap(lengths);
    marks_.clear();
    // Lines long enough to reach kMaxLeftChar cells are measured at the first query.
    longKnown_ = longLines.empty();
    changes_.reset = true;
}

void TextStore::rawMarkSaved() {
    // Nothing here allocates, so that a save that has written its file cannot fail afterwards; a state is
    // no part of the store's structure, so it may change while the store is walked. The file is written,
    // so the work can no longer be called off either.
    ProgressMeter progress(lines_.count(), kProgressBlock / 64, ProgressMeter::Cancel::Ignored);
    lines_.forEach(0, lines_.count(), [this, &progress](std::int64_t i, std::string_view, ChangeState s) {
        if (s == ChangeState::Changed) rawSetState(i, ChangeState::Saved);
        progress.advance(1);
    });
}

}  // namespace zelkon::editor
