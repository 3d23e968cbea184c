// The text rules every part of the editor shares: blanks, UTF-8 characters, the word rule and the two ways
// of cutting text into lines. Display cells of a line are in columns.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zelkon::editor {

// How a byte stream is cut into lines.
enum class SplitRule : std::uint8_t {
    // Text files, pasted and typed text, search texts: CR LF, a lone LF and a lone CR each end a line
    // (LF CR is two breaks).
    File,
    // Whole-text write: CR, LF, CR LF and LF CR are each one break; CR CR and LF LF are two.
    Text,
};

namespace text {

// A blank is a space or a tab: what trailing-blank trimming, indentation and the word rule skip.
constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
constexpr bool isBlankText(std::string_view s) {
    for (char c : s)
        if (!isBlank(c)) return false;
    return true;
}
// Bytes of the blanks that begin s.
constexpr std::size_t leadingBlanks(std::string_view s) {
    std::size_t k = 0;
    while (k < s.size() && isBlank(s[k])) ++k;
    return k;
}
// Offset where the blanks that end s begin (s.size() when it ends in none).
constexpr std::size_t trailingBlanksStart(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0 && isBlank(s[end - 1])) --end;
    return end;
}

constexpr bool isLineBreak(char c) {
    return c == '\r' || c == '\n';
}
constexpr bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// A byte that continues a UTF-8 sequence (10xxxxxx).
constexpr bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Decodes the character at s[at] (at < s.size()): returns its length (1 for ASCII, 2 to 4) and sets cp, or
// returns 0 when the bytes there are no complete, shortest, non-surrogate sequence of a code point up to
// U+10FFFF. Such a byte is a character of its own for every caller.
inline int decodeUtf8(std::string_view s, std::size_t at, char32_t& cp) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t left = s.size() - at;
    const unsigned char b0 = p[at];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    int len;
    unsigned char lo = 0x80;  // allowed range of the second byte
    unsigned char hi = 0xBF;
    char32_t c;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // overlong below U+0800
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // overlong below U+10000
        if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (left < static_cast<std::size_t>(len)) return 0;
    const unsigned char b1 = p[at + 1];
    if (b1 < lo || b1 > hi) return 0;
    c = (c << 6) | (b1 & 0x3F);
    for (int k = 2; k < len; ++k) {
        const unsigned char b = p[at + static_cast<std::size_t>(k)];
        if (!isContinuation(b)) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    cp = c;
    return len;
}

// Characters of s under the strict decoding above (an invalid byte counts one).
std::size_t charCount(std::string_view s);
// Byte offset of character n of s (s.size() when s has no more than n characters), and the characters
// before byte offset `at` (a byte inside a character counts as that character's start).
std::size_t byteOfChar(std::string_view s, std::size_t n);
std::size_t charsBefore(std::string_view s, std::size_t at);

// Bytes of s that are no UTF-8 continuation byte: the characters typing in overwrite mode replaces.
constexpr std::size_t leadBytes(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if (!isContinuation(static_cast<unsigned char>(c))) ++n;
    return n;
}

// The word rule: blanks (space, tab), the 29 break characters, and word characters (everything else,
// every byte >= 128 included).
enum class CharClass : std::uint8_t { Blank, Break, Word };
constexpr CharClass charClass(unsigned char c) {
    if (isBlank(static_cast<char>(c))) return CharClass::Blank;
    if (c == '#' || c == '$' || c == '_') return CharClass::Word;
    if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126))
        return CharClass::Break;
    return CharClass::Word;
}
// The class of byte i of t.
constexpr CharClass charClassAt(std::string_view t, std::size_t i) {
    return charClass(static_cast<unsigned char>(t[i]));
}

// The pieces of s between its line breaks under rule: n breaks give n + 1 pieces, so a text that ends in a
// break ends in an empty piece and an empty text is one empty piece. The views point into s.
std::vector<std::string_view> splitPieces(std::string_view s, SplitRule rule);
// Number of line breaks in s under rule.
std::size_t countBreaks(std::string_view s, SplitRule rule);

}  // namespace text
}  // namespace zelkon::editor
