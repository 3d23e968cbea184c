// Literal search with ASCII or Unicode case folding.
//
// Unicode folding never folds whole lines: a candidate start is found by scanning for the bytes that can
// begin a match (the lead bytes of every character whose lower-case form is the pattern's first
// character), and each candidate is verified character by character. Positions therefore always refer to
// the original bytes, whatever the lengths of the lower-case forms.
#include "editor/core/search.h"

#include <bit>
#include <cstring>
#include <unordered_map>

#include "editor/core/text.h"
#include "editor/core/unicode_data.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelkon::editor {

namespace {

// Finds a pattern inside single lines and tests the lines that a pattern with line breaks spans.
// The constructor cuts the text into parts_, folds the first one into first_ (bytes) or units_
// (folded characters), and then derives from those an anchor set and a second-byte filter. A
// search jumps from anchor to anchor with nextAnchor, drops candidates by the filter and by the
// character-start test, and has matchUnits confirm the rest. For a pattern of several lines,
// findLineEnding handles the first part, matchesWholeLine a part by index and matchesLineStart the
// last. After construction these searches only read the pattern's state.
constexpr std::size_t npos = std::string_view::npos;
// Folded unit of a byte that is not part of a well-formed UTF-8 character: outside the code point range,
// so it equals only the same stray byte.
constexpr std::uint32_t kStrayBase = 0x110000;

// One comparison covers the whole range: a byte below 'A' wraps to a huge unsigned value and fails
// just as one above 'Z' does. 'Z' gives 25 and becomes 'z'; '[' gives 26 and stays.
inline unsigned char lowerAscii(unsigned char c) {
    return static_cast<unsigned>(c - 'A') < 26u ? static_cast<unsigned char>(c + 32) : c;
}

// Bytes from 0x80 up must be identical, since lowerAscii leaves them alone.
bool asciiEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(static_cast<unsigned char>(a[i])) != lowerAscii(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The folded unit at s[i] and its byte length.
inline std::uint32_t foldUnit(std::string_view s, std::size_t i, std::size_t& len) {
    // The length is at least 1 on every path, so loops that step by it always advance. A stray
    // 0x80 yields 0x110080, which no lower-case form can equal.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        len = 1;
        return lowerAscii(c);
    }
    char32_t cp = 0;
    const int n = text::decodeUtf8(s, i, cp);
    if (n == 0) {
        len = 1;
        return kStrayBase + c;
    }
    len = static_cast<std::size_t>(n);
    return unicode::toLower(cp);
}

// For every lower-case form that other characters map to: those characters.
const std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>& upperForms() {
    // Built on the first call and kept, so returned references stay valid. Characters that are
    // their own lower-case form are left out ('A' is listed under 'a', 'a' is not), which is why
    // callers add the form itself separately.
    static const auto forms = [] {
        std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> m;
        for (char32_t c = 0; c < unicode::kLowerEnd; ++c) {
            const char32_t l = unicode::toLower(c);
            if (l != c) m[l].push_back(c);
        }
        return m;
    }();
    return forms;
}

// Must agree with the UTF-8 encoding, as the results are compared with raw line bytes: U+00E9
// gives 0xC0 | 3 = 0xC3, U+20AC gives 0xE0 | 2 = 0xE2.
unsigned char firstUtf8Byte(std::uint32_t cp) {
    if (cp < 0x80) return static_cast<unsigned char>(cp);
    if (cp < 0x800) return static_cast<unsigned char>(0xC0 | (cp >> 6));
    if (cp < 0x10000) return static_cast<unsigned char>(0xE0 | (cp >> 12));
    return static_cast<unsigned char>(0xF0 | (cp >> 18));
}

}  // namespace

SearchPattern::SearchPattern(std::string_view text, CaseFold fold) : fold_(fold), empty_(text.empty()) {
    // The pattern outlives the text it was made from, so it keeps its own copy of each line.
    if (!text::hasLineBreak(text))  // the usual one-line text: no pieces to cut, no list to build
        parts_.emplace_back(text);
    else
        for (const std::string_view piece : text::splitPieces(text, SplitRule::File))
            parts_.emplace_back(piece);
    // A separate copy, because first_ is folded next while parts_ keeps the text as given for the
    // whole-line and line-start tests. Empty text still has one empty part, so front() is valid.
    first_ = parts_.front();
    if (fold_ != CaseFold::None) {
        for (auto& c : first_) c = static_cast<char>(lowerAscii(static_cast<unsigned char>(c)));
    }
    if (fold_ == CaseFold::Unicode) {
        const std::string_view s = parts_.front();
        for (std::size_t i = 0, len = 0; i < s.size(); i += len) units_.push_back(foldUnit(s, i, len));
    }
    // Both builders read first_ and units_, so they have to run after the folding above.
    buildAnchor();
    buildSecondFilter();
}

// Collects the bytes that can begin the pattern's second unit. With fewer than two units the
// filter stays off, since a match may then end right after its first unit and whatever follows it
// is irrelevant.
void SearchPattern::buildSecondFilter() {
    auto add = [this](unsigned char b) { second_[b] = true; };
    if (fold_ != CaseFold::Unicode) {
        if (first_.size() < 2) return;
        const auto b = static_cast<unsigned char>(first_[1]);
        add(b);
        // first_ is already lower case, so the capital has to be added: 'b' (98) also admits 'B'
        // (66).
        if (fold_ == CaseFold::Ascii && b >= 'a' && b <= 'z') add(static_cast<unsigned char>(b - 32));
    } else {
        if (units_.size() < 2) return;
        const std::uint32_t u = units_[1];
        if (u >= kStrayBase) {
            add(static_cast<unsigned char>(u - kStrayBase));
        } else {
            if (unicode::toLower(u) == u) add(firstUtf8Byte(u));
            const auto& forms = upperForms();
            if (auto it = forms.find(u); it != forms.end()) {
                for (auto c : it->second) add(firstUtf8Byte(c));
            }
        }
    }
    secondFilter_ = true;
}

// Collects the distinct bytes at which a match can start. The table is complete; the bytes list
// holds only as many as fit, while count goes on, so the list may be used only when count shows
// that it holds them all. U+00E9 and U+00C9 both begin with 0xC3, which is counted once.
void SearchPattern::buildAnchor() {
    auto add = [this](unsigned char b) {
        if (anchor_.table[b]) return;
        anchor_.table[b] = true;
        if (anchor_.count < static_cast<int>(sizeof anchor_.bytes)) anchor_.bytes[anchor_.count] = b;
        ++anchor_.count;
    };
    if (fold_ != CaseFold::Unicode) {
        if (first_.empty()) return;
        const auto b = static_cast<unsigned char>(first_[0]);
        add(b);
        if (fold_ == CaseFold::Ascii && b >= 'a' && b <= 'z') add(static_cast<unsigned char>(b - 32));
        return;
    }
    if (units_.empty()) return;
    const std::uint32_t u = units_[0];
    if (u >= kStrayBase) {
        add(static_cast<unsigned char>(u - kStrayBase));
        firstIsStrayByte_ = text::isContinuation(static_cast<unsigned char>(u - kStrayBase));
        return;
    }
    // A form that itself folds to something else can't stand for u in a line, because foldUnit
    // would return that other form.
    if (unicode::toLower(u) == u) add(firstUtf8Byte(u));
    const auto& forms = upperForms();
    if (auto it = forms.find(u); it != forms.end()) {
        for (auto c : it->second) add(firstUtf8Byte(c));
    }
}

// Returns the first anchor in [from, limit), or npos. The early return also keeps limit - from
// from wrapping below zero.
std::size_t SearchPattern::nextAnchor(std::string_view line, std::size_t from, std::size_t limit) const {
    if (from >= limit) return npos;
    const auto* s = reinterpret_cast<const unsigned char*>(line.data());
    if (anchor_.count == 1) {
        const void* hit = std::memchr(s + from, anchor_.bytes[0], limit - from);
        return hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - s) : npos;
    }
    std::size_t i = from;
#if defined(__SSE2__)
    if (anchor_.count <= 4) {
        __m128i v[4];
        for (int k = 0; k < 4; ++k) {
            // Unused lanes repeat the first byte, so with three anchors the fourth comparison adds
            // no hits.
            v[k] = _mm_set1_epi8(static_cast<char>(anchor_.bytes[k < anchor_.count ? k : 0]));
        }
        for (; i + 16 <= limit; i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i eq = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, v[0]), _mm_cmpeq_epi8(x, v[1])),
                                            _mm_or_si128(_mm_cmpeq_epi8(x, v[2]), _mm_cmpeq_epi8(x, v[3])));
            // Bit k of the mask belongs to byte i + k, so the lowest set bit is the earliest
            // anchor.
            if (const int mask = _mm_movemask_epi8(eq))
                return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
        }
    }
#endif
    // Handles the tail shorter than 16 bytes, and whole ranges when there are too many anchors for
    // the vectors.
    for (; i < limit; ++i) {
        if (anchor_.table[s[i]]) return i;
    }
    return npos;
}

// Tells whether a unit starts at `at`, which must be below the line's size. A continuation byte is
// a unit of its own only if no well-formed character covers it. In E2 82 AC with at = 2, the lead
// is found at 0 and its 3 bytes reach past 2, so the answer is false. A malformed lead decodes to
// length 0 and covers nothing.
bool SearchPattern::unitStartOk(std::string_view line, std::size_t at) const {
    const auto* s = reinterpret_cast<const unsigned char*>(line.data());
    if (!text::isContinuation(s[at])) return true;
    for (std::size_t back = 1; back <= 3 && back <= at; ++back) {
        const std::size_t j = at - back;
        if (text::isContinuation(s[j])) continue;
        char32_t cp = 0;
        return j + static_cast<std::size_t>(text::decodeUtf8(line, j, cp)) <= at;
    }
    // A character has at most three bytes after its lead, so with no lead that near the byte is a
    // stray one.
    return true;
}

// Like unitStartOk, but with `before` standing in for the line's bytes ahead of `from`; `at` must
// not be below `from`. From from + 3 on, the look back of three bytes stays within the line
// itself, so the plain test is enough.
bool SearchPattern::unitStartOkAfter(std::string_view line, std::size_t at, std::size_t from,
                                     std::string_view before) const {
    if (at >= from + 3 || !text::isContinuation(static_cast<unsigned char>(line[at])))
        return unitStartOk(line, at);
    // The bytes as they stand now around `at`: the last three of `before`, then the line from `from` on
    // as far as a character begun before `at` can reach.
    std::string near(before.substr(before.size() - std::min<std::size_t>(before.size(), 3)));
    const std::size_t base = near.size();
    // With from = 5, at = 6 and a longer `before`, near holds 3 bytes of it and then up to 5 line
    // bytes from 5 on, and the byte tested is near[4].
    near.append(line.substr(from, std::min(line.size() - from, at - from + 4)));
    return unitStartOk(near, base + (at - from));
}

std::optional<std::size_t> SearchPattern::matchAt(std::string_view line, std::size_t at) const {
    if (at > line.size()) return std::nullopt;
    // At the line's end there is no byte to test, so the start check is skipped there.
    if (fold_ == CaseFold::Unicode && at < line.size() && !unitStartOk(line, at)) return std::nullopt;
    return matchUnits(line, at);
}

// A match at `at`, its start already known to begin a character (Unicode folding).
std::optional<std::size_t> SearchPattern::matchUnits(std::string_view line, std::size_t at) const {
    if (at > line.size()) return std::nullopt;
    if (fold_ != CaseFold::Unicode) {
        const std::size_t m = first_.size();
        // The check above guarantees at <= line.size(), so this subtraction can't wrap.
        if (line.size() - at < m) return std::nullopt;
        if (fold_ == CaseFold::None) {
            if (line.compare(at, m, first_) != 0) return std::nullopt;
        } else {
            for (std::size_t k = 0; k < m; ++k) {
                if (lowerAscii(static_cast<unsigned char>(line[at + k])) !=
                    static_cast<unsigned char>(first_[k]))
                    return std::nullopt;
            }
        }
        return m;
    }
    const std::size_t n = line.size();
    std::size_t q = at;
    for (const std::uint32_t u : units_) {
        if (q >= n) return std::nullopt;
        std::size_t len = 0;
        if (foldUnit(line, q, len) != u) return std::nullopt;
        q += len;
    }
    // The length is measured in the line's bytes, not the pattern's, so callers can use it
    // directly as a span of the line.
    return q - at;
}

std::optional<LineSpan> SearchPattern::findInLine(std::string_view line, std::size_t from) const {
    return find(line, from, nullptr);
}

std::optional<LineSpan> SearchPattern::findInLineAfter(std::string_view line, std::size_t from,
                                                       std::string_view before) const {
    return find(line, from, &before);
}

std::optional<LineSpan> SearchPattern::find(std::string_view line, std::size_t from,
                                            const std::string_view* before) const {
    // first_ is also empty when a pattern begins with a line break; such a pattern has no match
    // within a line.
    if (empty_ || first_.empty() || from > line.size()) return std::nullopt;
    // Bytewise matches have the pattern's length; Unicode matches may be shorter or longer.
    const std::size_t limit = fold_ == CaseFold::Unicode     ? line.size()
                              : line.size() >= first_.size() ? line.size() - first_.size() + 1
                                                             : 0;
    const auto* s = reinterpret_cast<const unsigned char*>(line.data());
    const bool bytewise = fold_ != CaseFold::Unicode;
    for (std::size_t p = nextAnchor(line, from, limit); p != npos; p = nextAnchor(line, p + 1, limit)) {
        // The second unit is known to begin at p + 1 only if the first takes one byte, hence the
        // ASCII condition under Unicode folding. Searching "ab", an 'a' followed by 'c' is dropped
        // here without a full comparison.
        if (secondFilter_ && (bytewise || s[p] < 0x80) && (p + 1 >= line.size() || !second_[s[p + 1]]))
            continue;
        if (!bytewise && !(before ? unitStartOkAfter(line, p, from, *before) : unitStartOk(line, p)))
            continue;
        // matchAt would repeat the start check against the line's own earlier bytes and so
        // disregard `before`.
        if (auto len = matchUnits(line, p)) return LineSpan{p, *len};
    }
    return std::nullopt;
}

// Finds where the pattern's first part matches so that it ends exactly at the line's end, starting
// no earlier than `from`. An empty first part matches at the end itself.
std::optional<std::size_t> SearchPattern::findLineEnding(std::string_view line, std::size_t from) const {
    if (from > line.size()) return std::nullopt;
    if (first_.empty()) return line.size();
    if (fold_ != CaseFold::Unicode) {
        // Only one start is possible when the length is fixed: 10 bytes and a part of 3 give 7,
        // which fails if from is 8. The size test comes first so that the subtraction can't wrap.
        if (line.size() < first_.size() || line.size() - first_.size() < from) return std::nullopt;
        const std::size_t p = line.size() - first_.size();
        return matchAt(line, p) ? std::optional<std::size_t>(p) : std::nullopt;
    }
    // The matched length can vary under Unicode folding, so each anchor is tried until a match
    // reaches the end.
    for (std::size_t p = nextAnchor(line, from, line.size()); p != npos;
         p = nextAnchor(line, p + 1, line.size())) {
        if (auto len = matchAt(line, p); len && p + *len == line.size()) return p;
    }
    return std::nullopt;
}

// The index i must be below the number of parts; it isn't checked here.
bool SearchPattern::matchesWholeLine(std::size_t i, std::string_view line) const {
    return fold_ == CaseFold::None ? line == parts_[i] : asciiEqual(line, parts_[i]);
}

// An empty last part matches every line, the empty one included.
bool SearchPattern::matchesLineStart(std::string_view line) const {
    const std::string& last = parts_.back();
    if (line.size() < last.size()) return false;
    const std::string_view head = line.substr(0, last.size());
    return fold_ == CaseFold::None ? head == last : asciiEqual(head, last);
}

}  // namespace zelkon::editor
