/*
 * Converts between positions in the editor's lines and offsets in one character stream, in which
 * each line end but the last line's takes one place. Line starts come from the line store's
 * character counts or from the remembered line in *known_, which lineStart and posOf both read and
 * overwrite, const though they are. The text, unit and selection queries are built on these two
 * and offsetOf. Columns are 1-based byte positions within a line while offsets count decoded
 * characters, so each conversion has to decode part of the line.
 */
#include "editor/core/text_offsets.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "editor/core/text.h"

namespace zelkon::editor {

namespace {

// Takes the place of a byte that does not decode. Being above 0x7F, it falls into the word class
// in classOf.
constexpr char32_t kReplacement = 0xFFFD;

// The character of s starting at byte i and its length in bytes.
char32_t charAt(std::string_view s, std::size_t i, std::size_t& len) {
    char32_t cp = 0;
    const int n = text::decodeUtf8(s, i, cp);
    // At least one byte is consumed even when decoding fails, so loops that step by len always
    // advance and count characters just as text::charCount does.
    len = n > 0 ? static_cast<std::size_t>(n) : 1;
    return n > 0 ? cp : kReplacement;
}

// The word rule's class of a decoded character: anything beyond ASCII is a word character.
text::CharClass classOf(char32_t c) {
    return c < 0x80 ? text::charClass(static_cast<unsigned char>(c)) : text::CharClass::Word;
}

}  // namespace

std::int64_t TextOffsets::length() const {
    const LineStore& s = e_.lines();
    const std::int64_t n = s.count();
    // The n lines have n - 1 line ends between them: "ab" and "cde" give 5 + 2 - 1 = 6.
    return n == 0 ? 0 : s.charsBefore(n) + n - 1;
}

// Lines this close to the known one are measured from it.
constexpr std::int64_t kNearLines = 64;

std::int64_t TextOffsets::lineStart(std::int64_t line) const {
    const LineStore& s = e_.lines();
    // The inner max keeps the clamp's bounds in order for an empty store, where line becomes 1 and
    // its start 0.
    line = std::clamp<std::int64_t>(line, 1, std::max<std::int64_t>(s.count(), 1));
    const Known k = *known_;
    std::int64_t start = 0;
    if (k.line > 0 && k.line <= s.count() && std::abs(line - k.line) <= kNearLines) {
        start = k.start;
        const std::int64_t lo = std::min(line, k.line);
        const std::int64_t hi = std::max(line, k.line);
        std::int64_t between = 0;
        s.forEach(lo - 1, hi - 1, [&](std::int64_t, std::string_view t, ChangeState) {
            between += static_cast<std::int64_t>(text::charCount(t)) + 1;
        });
        start += line > k.line ? between : -between;
    } else {
        start = s.charsBefore(line - 1) + line - 1;
    }
    *known_ = {line, start};
    return start;
}

std::int64_t TextOffsets::offsetOf(Pos p) const {
    if (e_.lineCount() == 0) return 0;
    p.line = std::clamp<std::int64_t>(p.line, 1, e_.lineCount());
    const std::string_view t = e_.lineText(p.line);
    const auto at = static_cast<std::size_t>(std::max<std::int64_t>(p.col - 1, 0));
    // charsBefore stops at the end of the line and leaves out a character that the byte position
    // falls inside, so such a column gives that character's own offset.
    return lineStart(p.line) + static_cast<std::int64_t>(text::charsBefore(t, at));
}

Pos TextOffsets::posOf(std::int64_t offset) const {
    offset = std::max<std::int64_t>(offset, 0);
    const std::int64_t count = e_.lineCount();
    if (count == 0) return Pos{1, 1};
    // byteOfChar stops at the line's size, so an offset beyond the last line yields the column
    // just after its last byte.
    auto at = [&](std::int64_t line, std::int64_t start) {
        const std::string_view t = e_.lineText(line);
        return Pos{
            line,
            static_cast<std::int64_t>(text::byteOfChar(t, static_cast<std::size_t>(offset - start))) + 1};
    };
    // The known line or the one below it (a caret moving down, Enter) hold most offsets asked for.
    if (known_->line > 0 && known_->line <= count && offset >= known_->start) {
        std::int64_t line = known_->line;
        std::int64_t start = known_->start;
        for (int step = 0; step < 2 && line <= count; ++step) {
            const auto len = static_cast<std::int64_t>(text::charCount(e_.lineText(line)));
            if (offset <= start + len || line == count) {
                *known_ = {line, start};
                return at(line, start);
            }
            start += len + 1;
            ++line;
        }
    }
    std::int64_t start = 0;
    // The store returns a 0-based line index and fills in that line's start offset.
    const std::int64_t i = e_.lines().lineAtChar(offset, start);
    *known_ = {i + 1, start};
    return at(i + 1, start);
}

std::u32string TextOffsets::text(std::int64_t from, std::int64_t to) const {
    std::u32string out;
    from = std::max<std::int64_t>(from, 0);
    if (from >= to || e_.lineCount() == 0) return out;
    // The reservation is capped at 65536 characters, so a huge `to` does not allocate for text
    // that isn't there.
    out.reserve(static_cast<std::size_t>(std::min<std::int64_t>(to - from, 1 << 16)));
    const Pos p = posOf(from);
    std::int64_t left = to - from;
    auto i = static_cast<std::size_t>(p.col - 1);
    // Only the first line begins at byte i; the step resets it to 0 for the lines after it.
    for (std::int64_t line = p.line; left > 0 && line <= e_.lineCount(); ++line, i = 0) {
        const std::string_view t = e_.lineText(line);
        while (left > 0 && i < t.size()) {
            std::size_t len = 0;
            out.push_back(charAt(t, i, len));
            i += len;
            --left;
        }
        if (left > 0 && line < e_.lineCount()) {
            out.push_back(U'\n');
            --left;
        }
    }
    return out;
}

TextOffsets::Range TextOffsets::unitAt(std::int64_t offset, Unit unit) const {
    if (e_.lineCount() == 0) return {0, 0};
    offset = std::max<std::int64_t>(offset, 0);
    const Pos p = posOf(offset);
    const std::int64_t start = lineStart(p.line);
    const std::string_view t = e_.lineText(p.line);
    const bool last = p.line == e_.lineCount();
    const std::int64_t lineEnd = start + static_cast<std::int64_t>(text::charCount(t));  // the "\n"
    // Must come before the Char case, which would otherwise return a character past the end of the
    // text.
    if (last && offset >= lineEnd) return {lineEnd, lineEnd};  // the end of the text
    if (unit == Unit::Char) return {offset, offset + 1};
    if (unit == Unit::Line) return {start, last ? lineEnd : lineEnd + 1};
    // Besides making the line end a unit, this leaves offset < lineEnd below, so chars[at] exists.
    if (offset == lineEnd) return {lineEnd, lineEnd + 1};

    // The line's characters once, with their classes; units never cross a line end.
    std::u32string chars;
    for (std::size_t i = 0, len = 0; i < t.size(); i += len) chars.push_back(charAt(t, i, len));
    const auto at = static_cast<std::size_t>(offset - start);
    std::size_t a = at;
    std::size_t b = at + 1;
    if (unit == Unit::Word) {
        const text::CharClass c = classOf(chars[at]);
        // A break character keeps the one-character range set above; other classes grow both ways
        // over neighbours of the same class.
        if (c != text::CharClass::Break) {
            while (a > 0 && classOf(chars[a - 1]) == c) --a;
            while (b < chars.size() && classOf(chars[b]) == c) ++b;
        }
    } else {
        // Sentences one after the other along the line; the one holding `at` is the answer.
        auto blank = [&](std::size_t k) { return chars[k] == U' ' || chars[k] == U'\t'; };
        a = 0;
        b = chars.size();
        for (std::size_t k = 0; k < chars.size(); ++k) {
            const char32_t c = chars[k];
            // A mark ends a sentence only before a blank or at the line's end, so "3.14" is not
            // cut and "?!" ends at its second mark.
            if ((c != U'.' && c != U'!' && c != U'?') || (k + 1 < chars.size() && !blank(k + 1))) continue;
            std::size_t e = k + 1;
            while (e < chars.size() && blank(e)) ++e;
            // In "Hi. Ok" the first sentence is [0, 4), blank included. For at = 4 the scan moves
            // on with a = 4, finds no further mark and keeps b = 6.
            if (at < e) {
                b = e;
                break;
            }
            a = e;
            // The loop's ++k then lands on e, the first character of the next sentence.
            k = e - 1;
        }
    }
    return {start + static_cast<std::int64_t>(a), start + static_cast<std::int64_t>(b)};
}

std::vector<TextOffsets::Range> TextOffsets::selections() const {
    std::vector<Range> out;
    if (!e_.hasSelection() || e_.lineCount() == 0) return out;
    Pos from = std::min(e_.anchor(), e_.caret());
    Pos to = std::max(e_.anchor(), e_.caret());
    switch (e_.selectionShape()) {
        case SelMode::Normal:
            out.push_back({offsetOf(from), offsetOf(to)});
            break;
        case SelMode::Line: {
            const std::int64_t last = std::min(to.line, e_.lineCount());
            // lineStart clamps to the last line, so asking for the line after it would give that
            // line's own start; length() is used there instead.
            const std::int64_t end = last == e_.lineCount() ? length() : lineStart(last + 1);
            out.push_back({lineStart(from.line), end});
            break;
        }
        case SelMode::Column: {
            // The block's edges are display cells, since the same cell can lie at different bytes
            // in different lines, for example after a tab.
            auto cell = [&](Pos p) {
                const std::int64_t line = std::clamp<std::int64_t>(p.line, 1, e_.lineCount());
                return e_.cellOfByte(line, p.col - 1);
            };
            const std::int64_t c1 = cell(e_.anchor());
            const std::int64_t c2 = cell(e_.caret());
            // The anchor may lie to the right of the caret, so the edges are ordered separately
            // from the lines.
            const std::int64_t left = std::min(c1, c2);
            const std::int64_t right = std::max(c1, c2);
            const std::int64_t last = std::min(to.line, e_.lineCount());
            for (std::int64_t line = from.line; line <= last; ++line) {
                const std::int64_t a = offsetOf(Pos{line, e_.byteOfCell(line, left) + 1});
                const std::int64_t b = offsetOf(Pos{line, e_.byteOfCell(line, right) + 1});
                // A line where both edges meet at one offset, such as an empty line, adds no
                // range.
                if (a < b) out.push_back({a, b});
            }
            break;
        }
    }
    return out;
}

}  // namespace zelkon::editor
