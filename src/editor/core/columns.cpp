// Byte columns to display cells: the width of each character, decoded by the strict UTF-8 rule of text.h.
#include "editor/core/columns.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "editor/core/text.h"
#include "editor/core/unicode_data.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelkon::editor {

namespace {

// Cells of a decoded code point of U+00A0 or above, and whether it is drawn over the previous character.
Glyph classify(char32_t cp, int len) {
    Glyph g;
    g.bytes = len;
    g.cp = cp;
    // Latin-1 and Latin Extended (Czech, Slovak and most European letters) are all one cell; the soft
    // hyphen is shown as one cell too, so that it stays visible and reachable.
    if (cp < 0x300) return g;
    g.cells = unicode::cells(cp);
    if (g.cells == 0) g.kind = Glyph::Kind::Combining;
    return g;
}

Glyph hexBox(char32_t value, int len) {
    Glyph g;
    g.kind = Glyph::Kind::Hex;
    g.bytes = len;
    g.cells = 2;
    g.cp = value;
    return g;
}

// Length of the run of printable ASCII bytes (0x20..0x7E) starting at line[at]; each is one byte, one cell.
std::size_t printableAsciiRun(std::string_view line, std::size_t at) {
    const char* s = line.data();
    const std::size_t n = line.size();
    std::size_t i = at;
    // Words and short runs between non-ASCII letters end within a few bytes: check those one by one.
    for (const std::size_t stop = std::min(n, at + 8); i < stop; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b >= 0x7F) return i - at;
    }
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x20);
    const __m128i del = _mm_set1_epi8(0x7F);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // Signed compare: bytes of 0x80 and above are negative and so count as below 0x20.
        const __m128i bad = _mm_or_si128(_mm_cmplt_epi8(v, below), _mm_cmpeq_epi8(v, del));
        const int mask = _mm_movemask_epi8(bad);
        if (mask != 0)
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask))) - at;
    }
#endif
    while (i < n) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b >= 0x7F) break;
        ++i;
    }
    return i - at;
}

}  // namespace

Glyph glyphAt(std::string_view line, std::size_t at, std::int64_t cell) {
    const auto b = static_cast<unsigned char>(line[at]);
    if (b == '\t') {
        Glyph g;
        g.kind = Glyph::Kind::Tab;
        g.cp = '\t';
        g.cells = kTabWidth - static_cast<int>(((cell % kTabWidth) + kTabWidth) % kTabWidth);
        return g;
    }
    if (b < 0x20 || b == 0x7F) return hexBox(b, 1);
    if (b < 0x80) {
        Glyph g;
        g.cp = b;
        return g;
    }
    char32_t cp = 0;
    const int len = text::decodeUtf8(line, at, cp);
    if (len == 0) return hexBox(b, 1);
    if (cp < 0xA0) return hexBox(cp, len);  // C1 control characters
    return classify(cp, len);
}

namespace {

// First byte of the UTF-8 character (or single invalid byte) that contains byte offset `at`.
std::size_t codeStart(std::string_view line, std::size_t at) {
    if (at >= line.size()) return at;
    if (!text::isContinuation(static_cast<unsigned char>(line[at]))) return at;
    // Well-formed UTF-8 synchronises itself: a valid sequence that covers `at` must start at one of the
    // three bytes before it, at a lead byte.
    for (std::size_t k = 1; k <= 3 && k <= at; ++k) {
        const std::size_t s = at - k;
        if (text::isContinuation(static_cast<unsigned char>(line[s]))) continue;
        char32_t cp = 0;
        const int len = text::decodeUtf8(line, s, cp);
        if (len > 0 && s + static_cast<std::size_t>(len) > at) return s;
        break;
    }
    return at;
}

bool combiningAt(std::string_view line, std::size_t at) {
    // Marks are U+0300 and above: never a single byte.
    return static_cast<unsigned char>(line[at]) >= 0xCC &&
           glyphAt(line, at, 0).kind == Glyph::Kind::Combining;
}

}  // namespace

std::size_t charStart(std::string_view line, std::size_t at) {
    std::size_t s = codeStart(line, at);
    // Back over combining marks to their base, so that a caret never stands between them.
    while (s < line.size() && s > 0 && combiningAt(line, s)) s = codeStart(line, s - 1);
    return s;
}

std::size_t charEnd(std::string_view line, std::size_t at) {
    if (at >= line.size()) return at + 1;
    std::size_t e = at + static_cast<std::size_t>(glyphAt(line, at, 0).bytes);
    while (e < line.size() && combiningAt(line, e)) e += static_cast<std::size_t>(glyphAt(line, e, 0).bytes);
    return e;
}

namespace {

// Bytes and cells of the character at line[pos] drawn from cell `cell`: inline for the common cases (a
// run of printable ASCII up to `limit` bytes, a tab, a two-byte letter below U+0300 such as the Czech
// ones), glyphAt for the rest.
struct Step {
    std::size_t bytes;
    std::int64_t cells;
};

inline Step step(std::string_view line, std::size_t pos, std::int64_t cell, std::size_t limit) {
    const auto* s = reinterpret_cast<const unsigned char*>(line.data());
    const unsigned char b = s[pos];
    if (b >= 0x20 && b < 0x7F) {
        const std::size_t run = std::max<std::size_t>(std::min(printableAsciiRun(line, pos), limit), 1);
        return {run, static_cast<std::int64_t>(run)};
    }
    if (b == '\t') return {1, kTabWidth - ((cell % kTabWidth) + kTabWidth) % kTabWidth};
    if (b >= 0xC2 && b <= 0xCB && pos + 1 < line.size() && text::isContinuation(s[pos + 1]) &&
        (b > 0xC2 || s[pos + 1] >= 0xA0)) {
        return {2, 1};
    }
    const Glyph g = glyphAt(line, pos, cell);
    return {static_cast<std::size_t>(g.bytes), g.cells};
}

}  // namespace

std::int64_t cellOfByteFrom(std::string_view line, std::int64_t fromByte, std::int64_t fromCell,
                            std::int64_t at) {
    if (fromByte < 0 || fromCell < 0 || at < fromByte) {
        fromByte = 0;
        fromCell = 0;
    }
    if (at < 0) return 0;
    if (at <= fromByte) return fromCell + (at - fromByte);
    const std::size_t n = line.size();
    auto pos = static_cast<std::size_t>(fromByte);
    std::int64_t cell = fromCell;
    const auto target = static_cast<std::size_t>(at);
    while (pos < n && pos < target) {
        const Step st = step(line, pos, cell, target - pos);
        if (pos + st.bytes > target) return cell;  // inside a character: its first cell
        pos += st.bytes;
        cell += st.cells;
    }
    return cell + static_cast<std::int64_t>(target - pos);  // virtual space: one cell per byte column
}

std::int64_t byteOfCellFrom(std::string_view line, std::int64_t fromByte, std::int64_t fromCell,
                            std::int64_t cell) {
    if (fromByte < 0 || fromCell < 0 || cell < fromCell) {
        fromByte = 0;
        fromCell = 0;
    }
    if (cell < 0) return 0;
    const std::size_t n = line.size();
    auto pos = static_cast<std::size_t>(fromByte);
    std::int64_t cur = fromCell;
    while (pos < n) {
        // An ASCII run is cut where the wanted cell begins, so that the cell lands on a run's end.
        const Step st = step(line, pos, cur, static_cast<std::size_t>(std::max<std::int64_t>(cell - cur, 1)));
        if (cell < cur + st.cells) return static_cast<std::int64_t>(pos);
        pos += st.bytes;
        cur += st.cells;
    }
    return static_cast<std::int64_t>(pos) + (cell - cur);
}

std::int64_t cellOfByte(std::string_view line, std::int64_t at) {
    return cellOfByteFrom(line, 0, 0, at);
}

CellMark advanceCells(std::string_view line, CellMark from, std::int64_t maxByte, std::int64_t maxCell) {
    const auto n = static_cast<std::size_t>(
        std::clamp<std::int64_t>(maxByte, 0, static_cast<std::int64_t>(line.size())));
    auto pos = static_cast<std::size_t>(from.byte);
    std::int64_t cell = from.cell;
    while (pos < n && cell < maxCell) {
        const auto room = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(n - pos), maxCell - cell));
        const Step st = step(line, pos, cell, room);
        if (pos + st.bytes > n || cell + st.cells > maxCell) break;
        pos += st.bytes;
        cell += st.cells;
    }
    return CellMark{static_cast<std::int64_t>(pos), cell};
}

// --- CellMarks -------------------------------------------------------------------------------------------

namespace {
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();
}

void CellMarks::push(CellMark m) noexcept {
    if (m.byte <= marks_.back().byte) return;
    if (marks_.size() >= 2 && marks_.back().byte - marks_[marks_.size() - 2].byte < kStride / 2) {
        marks_.back() = m;
        return;
    }
    try {
        marks_.push_back(m);
    } catch (...) {
        marks_.back() = m;  // without room the marks only grow farther apart
    }
}

void CellMarks::extend(std::string_view line, std::int64_t maxByte, std::int64_t maxCell) {
    CellMark b = marks_.back();
    for (;;) {
        const CellMark next = advanceCells(line, b, std::min(maxByte, b.byte + kStride), maxCell);
        if (next.byte == b.byte) break;
        b = next;
        // Stride marks stay; the last one reached is kept too, as the start of the next query nearby.
        push(b);
    }
    if (b.byte == static_cast<std::int64_t>(line.size())) width_ = b.cell;
}

void CellMarks::refine(std::string_view line, CellMark from, std::int64_t maxByte,
                       std::int64_t maxCell) noexcept {
    fine_.clear();
    try {
        // Stride marks lie up to one and a half strides apart.
        fine_.reserve(static_cast<std::size_t>(2 * kStride / kFine) + 4);
    } catch (...) {
        return;  // without room every query walks from its stride mark
    }
    fine_.push_back(from);
    for (CellMark b = from; fine_.size() < fine_.capacity();) {
        const CellMark next = advanceCells(line, b, std::min(maxByte, b.byte + kFine), maxCell);
        if (next.byte == b.byte) break;
        fine_.push_back(b = next);
    }
}

// The nearest known boundary at or before `at` / `cell`: a stride mark, a fine mark or the hint. When it
// lies far back, fine marks are laid from the stride mark up to the query, so that the queries that follow
// nearby (a caret moving left) find one a few bytes away.
CellMark CellMarks::byByte(std::string_view line, std::int64_t at) {
    if (at - marks_.back().byte > kStride / 2) extend(line, at, kNoLimit);
    auto it = std::upper_bound(marks_.begin(), marks_.end(), at,
                               [](std::int64_t v, const CellMark& m) { return v < m.byte; });
    CellMark from = *std::prev(it);
    if (hint_.byte <= at && hint_.byte > from.byte) from = hint_;
    if (!fine_.empty() && fine_.front().byte <= at) {
        auto f = std::upper_bound(fine_.begin(), fine_.end(), at,
                                  [](std::int64_t v, const CellMark& m) { return v < m.byte; });
        if (std::prev(f)->byte > from.byte) from = *std::prev(f);
    }
    if (at - from.byte > 2 * kFine) {
        refine(line, from, at, kNoLimit);
        if (!fine_.empty()) from = fine_.back();
    }
    hint_ = advanceCells(line, from, at, kNoLimit);
    return hint_;
}

CellMark CellMarks::byCell(std::string_view line, std::int64_t cell) {
    if (cell - marks_.back().cell > kStride / 2 &&
        marks_.back().byte < static_cast<std::int64_t>(line.size()))
        extend(line, kNoLimit, cell);
    auto it = std::upper_bound(marks_.begin(), marks_.end(), cell,
                               [](std::int64_t v, const CellMark& m) { return v < m.cell; });
    CellMark from = *std::prev(it);
    if (hint_.cell <= cell && hint_.byte > from.byte) from = hint_;
    if (!fine_.empty() && fine_.front().cell <= cell) {
        auto f = std::upper_bound(fine_.begin(), fine_.end(), cell,
                                  [](std::int64_t v, const CellMark& m) { return v < m.cell; });
        if (std::prev(f)->byte > from.byte) from = *std::prev(f);
    }
    if (cell - from.cell > 2 * kFine) {
        refine(line, from, kNoLimit, cell);
        if (!fine_.empty()) from = fine_.back();
    }
    hint_ = advanceCells(line, from, kNoLimit, cell);
    return hint_;
}

std::int64_t CellMarks::width(std::string_view line) {
    if (width_ < 0) width_ = byByte(line, static_cast<std::int64_t>(line.size())).cell;
    return width_;
}

std::int64_t CellMarks::cellOfByte(std::string_view line, std::int64_t at) {
    const auto n = static_cast<std::int64_t>(line.size());
    if (at >= n) return width(line) + (at - n);
    if (at <= 0) return 0;
    const CellMark m = byByte(line, at);
    return cellOfByteFrom(line, m.byte, m.cell, at);
}

std::int64_t CellMarks::byteOfCell(std::string_view line, std::int64_t cell) {
    if (cell < 0) return 0;
    if (width_ >= 0 && cell >= width_) return static_cast<std::int64_t>(line.size()) + (cell - width_);
    const CellMark m = byCell(line, cell);
    return byteOfCellFrom(line, m.byte, m.cell, cell);
}

CellMark CellMarks::boundaryBefore(std::string_view line, std::int64_t cell) {
    return byCell(line, std::max<std::int64_t>(cell, 0));
}

CellMark CellMarks::startFor(std::size_t samePrefix) const {
    const auto keep = static_cast<std::int64_t>(samePrefix) - 3;
    auto before = [keep](const std::vector<CellMark>& v) {
        auto it = std::upper_bound(v.begin(), v.end(), keep,
                                   [](std::int64_t x, const CellMark& m) { return x < m.byte; });
        return it == v.begin() ? CellMark{} : *std::prev(it);
    };
    CellMark best = before(marks_);
    if (const CellMark f = before(fine_); f.byte > best.byte) best = f;
    if (hint_.byte <= keep && hint_.byte > best.byte) best = hint_;
    return best;
}

CellMark CellMarks::startFor(std::string_view text, std::size_t samePrefix) {
    const CellMark from = startFor(samePrefix);
    const auto keep = static_cast<std::int64_t>(samePrefix) - 3;
    if (keep - from.byte <= 2 * kFine) return from;
    // The bytes up to `keep` are the same in the line before and after the change, so fine marks laid
    // on `text` hold for both: a run of Backspaces at the end measures a few bytes each.
    refine(text, from, keep, kNoLimit);
    return fine_.empty() ? from : fine_.back();
}

void CellMarks::changedFrom(std::size_t offset, std::int64_t newWidth, CellMark tip) noexcept {
    const auto keep = static_cast<std::int64_t>(offset) - 3;
    auto it = std::upper_bound(marks_.begin() + 1, marks_.end(), keep,
                               [](std::int64_t v, const CellMark& m) { return v < m.byte; });
    marks_.erase(it, marks_.end());
    while (!fine_.empty() && fine_.back().byte > keep) fine_.pop_back();
    if (tip.byte > 0)
        hint_ = tip;
    else if (hint_.byte > keep)
        hint_ = CellMark{};
    width_ = newWidth;
}

std::int64_t byteOfCell(std::string_view line, std::int64_t cell) {
    return byteOfCellFrom(line, 0, 0, cell);
}

}  // namespace zelkon::editor
