// Literal text search over document lines, as used by the search highlight and by replace-all.
//
// A search text may hold line breaks (CR, LF or CR LF, each one break); it then matches across lines:
// the part before the first break must end a line, every middle part must equal a whole line and the
// last part must begin the following line. Parts after the first always compare with ASCII folding.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/core/types.h"

namespace zelkon::editor {

// How letters compare.
enum class CaseFold : std::uint8_t {
    None,     // bytes must be equal
    Ascii,    // 'a'..'z' equal 'A'..'Z'; every other byte must be equal
    Unicode,  // characters compare by their simple lower-case mapping; invalid bytes match only themselves
};

class SearchPattern {
  public:
    SearchPattern(std::string_view text, CaseFold fold);

    bool empty() const { return empty_; }
    // Number of lines the pattern spans (1 for a text without line breaks).
    std::size_t partCount() const { return parts_.size(); }
    const std::string& part(std::size_t i) const { return parts_[i]; }

    // The first occurrence of the first part starting at or after byte `from` and lying inside `line`.
    std::optional<LineSpan> findInLine(std::string_view line, std::size_t from) const;
    // The same for a line whose bytes before `from` have been edited: `before` ends with the bytes that
    // stand before line[from] now (three are enough). They decide whether a stray continuation byte just
    // after them still stands alone or now completes a character begun in them.
    std::optional<LineSpan> findInLineAfter(std::string_view line, std::size_t from,
                                            std::string_view before) const;
    // Byte length of a match of the first part starting exactly at `at`, if one starts there.
    std::optional<std::size_t> matchAt(std::string_view line, std::size_t at) const;
    // The longest a match of the first part can be, in bytes of the line: its own length when bytes
    // compare, up to 4 bytes of the line for every byte of it under Unicode folding.
    std::size_t maxMatchBytes() const {
        return fold_ == CaseFold::Unicode ? 4 * first_.size() : first_.size();
    }
    // Start of the leftmost match of the first part at or after `from` that ends exactly at the line's end.
    std::optional<std::size_t> findLineEnding(std::string_view line, std::size_t from) const;
    // Part i (0 < i < partCount() - 1) equals the whole line, ASCII letters folded.
    bool matchesWholeLine(std::size_t i, std::string_view line) const;
    // The last part begins the line, ASCII letters folded.
    bool matchesLineStart(std::string_view line) const;

  private:
    struct Anchor {
        unsigned char bytes[8] = {};
        int count = 0;
        bool table[256] = {};
    };
    void buildAnchor();
    void buildSecondFilter();
    std::size_t nextAnchor(std::string_view line, std::size_t from, std::size_t limit) const;
    bool unitStartOk(std::string_view line, std::size_t at) const;
    bool unitStartOkAfter(std::string_view line, std::size_t at, std::size_t from,
                          std::string_view before) const;
    std::optional<std::size_t> matchUnits(std::string_view line, std::size_t at) const;
    std::optional<LineSpan> find(std::string_view line, std::size_t from,
                                 const std::string_view* before) const;

    CaseFold fold_;
    bool empty_ = true;
    std::vector<std::string> parts_;
    std::string first_;                 // first part, ASCII letters lowered when folding
    std::vector<std::uint32_t> units_;  // first part as folded units (Unicode folding only)
    bool firstIsStrayByte_ = false;     // first unit is a continuation byte standing alone
    Anchor anchor_;
    // Bytes that can begin the second character, checked before a full comparison wherever the first
    // character of a candidate is one byte long.
    bool secondFilter_ = false;
    bool second_[256] = {};
};

// The first occurrence at or after `from` that lies wholly inside lines [from.line, lastLine]. lineAt(n)
// gives the text of 1-based line n.
template <class LineAt>
std::optional<Match> findOccurrence(const SearchPattern& p, const LineAt& lineAt, std::int64_t lastLine,
                                    Pos from) {
    if (p.empty() || from.line < 1) return std::nullopt;
    const auto n = static_cast<std::int64_t>(p.partCount());
    for (std::int64_t l = from.line; l + n - 1 <= lastLine; ++l) {
        const std::string_view s = lineAt(l);
        const std::int64_t col = l == from.line ? from.col : 1;
        if (col < 1 || static_cast<std::uint64_t>(col - 1) > s.size()) continue;
        const auto start = static_cast<std::size_t>(col - 1);
        if (n == 1) {
            if (auto h = p.findInLine(s, start)) {
                return Match{{l, static_cast<std::int64_t>(h->offset) + 1},
                             {l, static_cast<std::int64_t>(h->offset + h->length) + 1}};
            }
            continue;
        }
        auto at = p.findLineEnding(s, start);
        if (!at) continue;
        bool ok = true;
        for (std::int64_t i = 1; ok && i < n - 1; ++i)
            ok = p.matchesWholeLine(static_cast<std::size_t>(i), lineAt(l + i));
        if (ok && p.matchesLineStart(lineAt(l + n - 1))) {
            return Match{{l, static_cast<std::int64_t>(*at) + 1},
                         {l + n - 1, static_cast<std::int64_t>(p.part(p.partCount() - 1).size()) + 1}};
        }
    }
    return std::nullopt;
}

// Where the search of a line for its occurrences from column 1 on may start instead, for the ones that
// end after byte column firstCol: a byte offset `s` left of them where no occurrence begins in the bytes
// (s - maxMatchBytes, s). Occurrences are taken left to right without overlap, so one that begins there
// could hide one that begins at s; with none there, the search from column 1 reaches s with nothing
// pending and finds from there what a search from s finds. 0 when no such offset is found near
// firstCol (a line that is one long run of overlapping occurrences).
inline std::size_t occurrenceSearchStart(const SearchPattern& p, std::string_view line,
                                         std::int64_t firstCol) {
    const std::size_t len = p.maxMatchBytes();
    if (len == 0 || firstCol <= 1) return 0;
    const std::size_t want = std::min(static_cast<std::size_t>(firstCol - 1), line.size());
    // Near the line's start the whole search is short anyway.
    if (want < 4 * len + 256) return 0;
    std::size_t s = want - len;
    for (int tries = 0; tries < 32 && s > len; ++tries) {
        std::size_t clash = s;
        for (std::size_t q = s - len + 1; q < s; ++q)
            if (p.matchAt(line, q)) {
                clash = q;
                break;
            }
        if (clash == s) return s;
        s = clash;  // an occurrence may begin there: try just left of it
    }
    return 0;
}

// Every occurrence, left to right and top to bottom without overlap, lying wholly inside lines
// [first, last] (1-based, clamped to [1, lineCount]) and touching byte columns [firstCol, lastCol] of
// some line it covers. Occurrences are still found from column 1 of each line, so which ones exist does
// not depend on the columns asked for; past lastCol the rest of a line is skipped.
template <class LineAt>
std::vector<Match> findAllOccurrences(const SearchPattern& p, const LineAt& lineAt, std::int64_t lineCount,
                                      std::int64_t first, std::int64_t last, std::int64_t firstCol = 1,
                                      std::int64_t lastCol = std::numeric_limits<std::int64_t>::max()) {
    std::vector<Match> out;
    first = std::max<std::int64_t>(first, 1);
    last = std::min(last, lineCount);
    if (p.empty()) return out;
    if (p.partCount() == 1) {
        // Occurrences within single lines: each line is searched from just left of the columns asked for
        // up to their end, so the cost follows the columns on screen, not the length of the line.
        // A match and the bytes that decide its last character.
        const std::size_t reach = p.maxMatchBytes() + 4;
        for (std::int64_t l = first; l <= last; ++l) {
            std::string_view s = lineAt(l);
            // Occurrences that begin after lastCol are not wanted: the search ends where they would begin.
            if (lastCol > 0 && static_cast<std::uint64_t>(lastCol) < s.size() - std::min(s.size(), reach))
                s = s.substr(0, static_cast<std::size_t>(lastCol) + reach);
            for (auto h = p.findInLine(s, occurrenceSearchStart(p, s, firstCol)); h;
                 h = p.findInLine(s, h->offset + h->length)) {
                const Match m{{l, static_cast<std::int64_t>(h->offset) + 1},
                              {l, static_cast<std::int64_t>(h->offset + h->length) + 1}};
                if (m.start.col > lastCol) break;  // the rest of this line is off screen
                if (m.end.col > firstCol) out.push_back(m);
            }
        }
        return out;
    }
    Pos from{first, 1};
    while (from.line <= last) {
        auto m = findOccurrence(p, lineAt, last, from);
        if (!m) break;
        from = m->end;
        const bool oneLine = m->start.line == m->end.line;
        if (oneLine && m->start.col > lastCol) {
            from = Pos{m->start.line + 1, 1};  // the rest of this line is off screen
            continue;
        }
        const bool touches =
            oneLine ? m->end.col > firstCol
                    : m->end.line - m->start.line > 1 || m->start.col <= lastCol || m->end.col > firstCol;
        if (touches) out.push_back(*m);
    }
    return out;
}

class Document;

struct ReplaceAllResult {
    std::int64_t count = 0;  // occurrences replaced
    Pos lastStart, lastEnd;  // where the last replacement stands (when count > 0)
};

// Replaces every occurrence of pattern at or after start by with (which may hold line breaks), as ordinary
// edits of doc; the caller gathers them into one undo step (search_replace.cpp).
ReplaceAllResult replaceAll(Document& doc, const SearchPattern& pattern, const std::string& with, Pos start);

}  // namespace zelkon::editor
