// The shared text rules: line pieces under both rules, UTF-8 decoding, blanks.
#include "editor/core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelkon::editor::text {
namespace {

// Checks the text helpers against tables of inputs with hand-written results. Splitting goes
// through a helper that copies the views from splitPieces into strings, so that they compare
// directly with the expected lists; decoding and blanks call the functions under test themselves.
std::vector<std::string> pieces(std::string_view s, SplitRule rule) {
    std::vector<std::string> out;
    for (std::string_view p : splitPieces(s, rule)) out.emplace_back(p);
    return out;
}

using V = std::vector<std::string>;

TEST(Text, PiecesUnderBothRules) {
    struct Case {
        std::string in;
        V file, text;
    };
    // In these rows the rules differ only on \n\r: File sees two breaks with an empty piece
    // between them, Text sees one. Empty input still gives one empty piece.
    const Case cases[] = {
        {"", {""}, {""}},
        {"abc", {"abc"}, {"abc"}},
        {"a\r\nb", {"a", "b"}, {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}, {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}, {"a", "", "b"}},
        {"a\n", {"a", ""}, {"a", ""}},
        {"\r", {"", ""}, {"", ""}},
        {"a\r\n\rb", {"a", "", "b"}, {"a", "", "b"}},
        {"x\ry\nz", {"x", "y", "z"}, {"x", "y", "z"}},
        // Breaks on both sides of a 64-byte boundary.
        {std::string(63, 'a') + "\r\n" + "b", {std::string(63, 'a'), "b"}, {std::string(63, 'a'), "b"}},
        {std::string(64, 'a') + "\n", {std::string(64, 'a'), ""}, {std::string(64, 'a'), ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pieces(c.in, SplitRule::File), c.file) << c.in;
        EXPECT_EQ(pieces(c.in, SplitRule::Text), c.text) << c.in;
        // Pieces outnumber breaks by one, so "a\n" with its two pieces must count one break, and
        // empty input none.
        EXPECT_EQ(countBreaks(c.in, SplitRule::File), c.file.size() - 1) << c.in;
    }
}

TEST(Text, DecodesOnlyWellFormedUtf8) {
    struct Case {
        std::string bytes;
        int len;
        char32_t cp;
    };
    const Case cases[] = {
        {"a", 1, U'a'},
        {"\xC4\x8D", 2, U'č'},
        {"\xE2\x82\xAC", 3, U'€'},
        {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
        {"\xC0\xAF", 0, 0},          // overlong
        {"\xE0\x80\xAF", 0, 0},      // overlong
        {"\xED\xA0\x80", 0, 0},      // surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
        {"\xC4", 0, 0},              // cut short
        {"\x8D", 0, 0},              // stray continuation byte
        {"\xE2\x82x", 0, 0},         // broken sequence
    };
    for (const Case& c : cases) {
        char32_t cp = 0;
        EXPECT_EQ(decodeUtf8(c.bytes, 0, cp), c.len) << c.bytes;
        // Length 0 means the bytes were rejected; the code point is then not compared, and the 0
        // in those rows is filler.
        if (c.len > 0) {
            EXPECT_EQ(cp, c.cp) << c.bytes;
        }
    }
}

TEST(Text, Blanks) {
    EXPECT_TRUE(isBlankText(" \t "));
    EXPECT_TRUE(isBlankText(""));
    EXPECT_FALSE(isBlankText(" \xC2\xA0"));  // a no-break space is no blank
    EXPECT_EQ(leadingBlanks("\t  ab "), 3u);
    EXPECT_EQ(trailingBlanksStart("ab \t"), 2u);
    EXPECT_EQ(trailingBlanksStart("   "), 0u);
    // Counts 'a' and C4 but neither 8D: a continuation byte starts no character, even when stray.
    EXPECT_EQ(leadBytes("a\xC4\x8D\x8D"), 2u);
}

}  // namespace
}  // namespace zelkon::editor::text
