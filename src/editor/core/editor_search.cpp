// Search highlight and replace-all on the editor's document.
//
// The highlight keeps only its text and options; occurrences are found on demand for the lines the view
// asks about (the visible ones), so a new search text costs one search of the screen and no edit ever
// leaves stale occurrences behind.
#include "editor/core/editor.h"
#include "editor/core/editor_impl.h"
#include "editor/core/huge_pages.h"
#include "editor/core/search.h"

#include <algorithm>
#include <cstdint>
#include <limits>


namespace zelkon::editor {

namespace {

CaseFold highlightFold(SearchOptions o) { return (o & ssoMatchCase) ? CaseFold::None : CaseFold::Ascii; }
CaseFold replaceFold(SearchOptions o) { return (o & ssoMatchCase) ? CaseFold::None : CaseFold::Unicode; }

// A replace-all over a large document records hundreds of megabytes of undo atoms and texts; their
// buffers grow in few large steps, advised for huge pages before the first byte is written.

// Makes room for `extra` more elements. `scale` estimates how many times the current size the container
// will finally hold (the part of the document still to go), so that a long run grows it once or twice
// rather than by a dozen doublings, each copying everything.
template <class Container>
void ensureRoom(Container& c, std::size_t extra, double scale) {
    const std::size_t need = c.size() + extra;
    if (need <= c.capacity()) return;
    // Early in the document the estimate is a guess: trust it from the first hundredth on.
    const double estimate = scale <= 100 ? static_cast<double>(need) * scale * 1.1 : 0;
    const std::size_t doubled = c.capacity() * 2;
    const std::size_t wanted = estimate > static_cast<double>(doubled) ? static_cast<std::size_t>(estimate) : doubled;
    Container bigger;
    bigger.reserve(std::max({need, wanted, std::size_t{4096}}));
    adviseHugePages(bigger.data(), bigger.capacity() * sizeof(*bigger.data()));
    bigger.insert(bigger.end(), c.begin(), c.end());
    c.swap(bigger);
}

template <class Container>
void shrinkSlack(Container& c) {
    if (c.capacity() > c.size() + c.size() / 2 + 4096) c.shrink_to_fit();
}

// Replaces the occurrences `spans` of line line0 (offsets into the line as it stands, increasing, apart)
// by `with` in one pass over the line. Records the same undo atoms as one replaceInLine call per span from
// left to right, so that undo and redo replay the whole line in one pass too; a line with a million
// occurrences thus costs one copy of the line, not a million.
template <class Impl>
void replaceSpans(Impl& d, std::int64_t line0, const std::vector<LineSpan>& spans, std::string_view with,
                  std::string& next, double scale) {
    constexpr std::size_t kAtomLimit = std::numeric_limits<std::uint32_t>::max();
    if (with.size() >= kAtomLimit) {  // atoms hold 32-bit lengths: let the primitive split such texts
        std::int64_t delta = 0;
        for (const LineSpan& s : spans) {
            d.replaceInLine(line0, static_cast<std::size_t>(static_cast<std::int64_t>(s.offset) + delta), s.length,
                            with);
            delta += static_cast<std::int64_t>(with.size()) - static_cast<std::int64_t>(s.length);
        }
        return;
    }
    const std::string_view cur = d.lines.line(line0);
    const ChangeState before = d.lines.state(line0);
    std::size_t removed = 0;
    for (const LineSpan& s : spans) removed += s.length;
    next.clear();
    next.reserve(cur.size() - removed + spans.size() * with.size());
    auto& step = d.pending;
    ensureRoom(step.atoms, spans.size(), scale);
    ensureRoom(step.bytes, removed + spans.size() * with.size(), scale);
    // Everything that can fail to allocate happens before the line changes, and nothing is recorded for
    // a line that did not change: the undo history always matches the text.
    const std::size_t base = step.bytes.size();
    std::size_t src = 0;
    for (const LineSpan& s : spans) {
        step.bytes.append(cur.substr(s.offset, s.length));
        step.bytes.append(with);
        next.append(cur.substr(src, s.offset - src));
        next.append(with);
        src = s.offset + s.length;
    }
    next.append(cur.substr(src));
    try {
        d.storeSetLine(line0, next);
    } catch (...) {
        step.bytes.resize(base);
        throw;
    }
    std::uint64_t text = base;
    std::int64_t delta = 0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        UndoAtom a;
        a.kind = UndoAtom::Replace;
        a.s1 = k == 0 ? before : ChangeState::Changed;
        a.line = line0;
        a.off = static_cast<std::uint64_t>(static_cast<std::int64_t>(spans[k].offset) + delta);
        a.text = text;
        a.oldLen = static_cast<std::uint32_t>(spans[k].length);
        a.newLen = static_cast<std::uint32_t>(with.size());
        step.atoms.push_back(a);
        text += spans[k].length + with.size();
        delta += static_cast<std::int64_t>(with.size()) - static_cast<std::int64_t>(spans[k].length);
    }
    d.storeState(line0, ChangeState::Changed);
}

}  // namespace

void Editor::setHighlightSearch(std::string_view text, SearchOptions options) {
    if (options != d_->highlightOptions) d_->highlightOptions = options;
    if (text != d_->highlightText) d_->highlightText = std::string(text);
}

std::string_view Editor::highlightText() const { return d_->highlightText; }
SearchOptions Editor::highlightOptions() const { return d_->highlightOptions; }

std::vector<Match> Editor::highlightMatches(std::int64_t first, std::int64_t last) const {
    return highlightMatches(first, last, 1, std::numeric_limits<std::int64_t>::max());
}

std::vector<Match> Editor::highlightMatches(std::int64_t first, std::int64_t last, std::int64_t firstCol,
                                            std::int64_t lastCol) const {
    if (d_->highlightText.empty()) return {};
    const SearchPattern pattern(d_->highlightText, highlightFold(d_->highlightOptions));
    const LineStore& lines = d_->lines;
    return findAllOccurrences(
        pattern, [&lines](std::int64_t n) { return lines.line(n - 1); }, lines.count(), first, last, firstCol,
        lastCol);
}

int Editor::searchReplaceEx(std::string_view search, std::string_view replace, SearchOptions options, Pos start) {
    if (search.empty()) return 0;
    const SearchPattern pattern(search, replaceFold(options));
    const std::string with(replace);  // a copy: the caller's text must not change under our edits
    if ((options & ssoEntireScope) || start.line < 1) start = Pos{1, 1};

    std::int64_t count = 0;
    Pos lastStart, lastEnd;
    auto close = [&] {
        if (count > 0) setSelection(lastStart, lastEnd, SelMode::Normal);
        // The undo step stays in the history: give back room reserved beyond what was recorded.
        shrinkSlack(d_->pending.atoms);
        shrinkSlack(d_->pending.bytes);
        endCompound();
    };
    beginCompound();
    try {
        Impl& d = *d_;
        if (pattern.partCount() == 1 && with.find_first_of("\r\n") == std::string::npos) {
            // Occurrences and replacements within single lines: each line is searched once and rewritten
            // once. The rest of a line after an occurrence is the same before and after its replacement, so
            // searching the original line on equals searching after the inserted text.
            std::vector<LineSpan> spans;
            std::string scratch;
            const std::int64_t firstLine0 = std::max<std::int64_t>(start.line, 1) - 1;
            for (std::int64_t l0 = firstLine0; l0 < d.lines.count(); ++l0) {
                const std::string_view line = d.lines.line(l0);
                const std::int64_t col = l0 == start.line - 1 ? std::max<std::int64_t>(start.col, 1) : 1;
                if (static_cast<std::uint64_t>(col - 1) > line.size()) continue;
                spans.clear();
                for (auto pos = static_cast<std::size_t>(col - 1); auto h = pattern.findInLine(line, pos);) {
                    spans.push_back(*h);
                    pos = h->offset + h->length;
                }
                if (spans.empty()) continue;
                std::int64_t delta = 0;
                for (std::size_t k = 0; k + 1 < spans.size(); ++k)
                    delta += static_cast<std::int64_t>(with.size()) - static_cast<std::int64_t>(spans[k].length);
                const double scale = static_cast<double>(d.lines.count() - firstLine0) /
                                     static_cast<double>(l0 + 1 - firstLine0);
                replaceSpans(d, l0, spans, with, scratch, scale);
                count += static_cast<std::int64_t>(spans.size());
                lastStart = Pos{l0 + 1, static_cast<std::int64_t>(spans.back().offset) + delta + 1};
                lastEnd = Pos{l0 + 1, lastStart.col + static_cast<std::int64_t>(with.size())};
            }
        } else {
            const LineStore& lines = d.lines;
            auto lineAt = [&lines](std::int64_t n) { return lines.line(n - 1); };
            Pos from = start;
            while (auto m = findOccurrence(pattern, lineAt, lines.count(), from)) {
                replaceRange(m->start, m->end, with);
                ++count;
                lastStart = m->start;
                // replaceRange leaves the caret at the end of the inserted text, broken into lines by the
                // engine's own rule; the search goes on from there.
                lastEnd = caret();
                from = lastEnd;
            }
        }
    } catch (...) {
        close();
        throw;
    }
    close();
    return static_cast<int>(std::min<std::int64_t>(count, std::numeric_limits<int>::max()));
}

}  // namespace zelkon::editor
