// Character offsets over the document: counting (invalid bytes one character each), offsets and positions
// both ways, units a screen reader steps by, selections as ranges.
#include "editor/core/text_offsets.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/core/text.h"

namespace zelkon::editor {
namespace {

TEST(TextOffsets, CountsCharactersAsTheDecoderCutsThem) {
    struct Case {
        std::string bytes;
        std::size_t chars;
    } cases[] = {
        {"", 0},
        {"plain ascii over eight bytes", 28},
        {"Příliš žluťoučký kůň", 20},
        {"e\xCC\x81", 2},                 // a combining mark is a character of its own
        {"\xE4\xB8\xAD\xE6\x96\x87", 2},  // wide characters
        {"\xF0\x9F\x98\x80!", 2},         // beyond the basic plane
        {"a\xFF\xFE"
         "b",
         4},          // invalid bytes one each
        {"\xC5", 1},  // a sequence cut short
        {"\xE4\xB8"
         "abcdefgh",
         10},                 // cut short before an ASCII run
        {"\xED\xA0\x80", 3},  // an encoded surrogate is three invalid bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::charCount(c.bytes), c.chars) << c.bytes;
        EXPECT_EQ(text::charsBefore(c.bytes, c.bytes.size()), c.chars) << c.bytes;
        EXPECT_EQ(text::byteOfChar(c.bytes, c.chars), c.bytes.size()) << c.bytes;
    }
}

TEST(TextOffsets, OffsetsAndPositionsMapBothWays) {
    Editor e;
    e.setText("Žluťoučký\tkůň\r\n\r\ne\xCC\x81 \xFF\xE4\xB8\xAD");
    const TextOffsets o(e);
    EXPECT_EQ(o.length(), 13 + 1 + 1 + 5);
    const std::u32string all = o.text(0, o.length());
    EXPECT_EQ(all, U"Žluťoučký\tkůň\n\ne\u0301 \uFFFD中");
    // Every character start maps to its offset and back; a byte inside a character maps to its start.
    for (std::int64_t line = 1; line <= e.lineCount(); ++line) {
        const std::string_view t = e.lineText(line);
        for (std::size_t at = 0; at <= t.size(); ++at) {
            const std::int64_t offset = o.offsetOf(Pos{line, static_cast<std::int64_t>(at) + 1});
            const Pos back = o.posOf(offset);
            EXPECT_EQ(back.line, line);
            EXPECT_LE(back.col, static_cast<std::int64_t>(at) + 1);
            EXPECT_EQ(o.offsetOf(back), offset);
        }
    }
    EXPECT_EQ(o.offsetOf(Pos{1, 200}), 13);  // virtual space counts as the line's end
    EXPECT_EQ(o.posOf(14), (Pos{2, 1}));
    EXPECT_EQ(o.posOf(1000), (Pos{3, 9}));
    EXPECT_EQ(o.text(12, 16), U"ň\n\ne");
}

TEST(TextOffsets, SentencesEndAfterTheirMarkAndBlanks) {
    Editor e;
    e.setText("Ahoj. Jak se máš? Dobře!  Verze 3.02 je\tzde\r\nDalší řádek");
    const TextOffsets o(e);
    struct Case {
        std::int64_t offset;
        std::u32string sentence;
    } cases[] = {
        {0, U"Ahoj. "},       {4, U"Ahoj. "},    {5, U"Ahoj. "},
        {6, U"Jak se máš? "}, {20, U"Dobře!  "}, {30, U"Verze 3.02 je\tzde"},  // no end inside "3.02"
        {45, U"Další řádek"},
    };
    for (const Case& c : cases) {
        const auto [a, b] = o.unitAt(c.offset, TextOffsets::Unit::Sentence);
        EXPECT_EQ(o.text(a, b), c.sentence) << c.offset;
    }
}

TEST(TextOffsets, LineSelectionsTakeWholeLinesAndColumnsOneRangePerLine) {
    Editor e;
    e.setText("abc\r\nčde\r\nfg");
    const TextOffsets o(e);
    e.setSelection(Pos{1, 2}, Pos{2, 2}, SelMode::Line);
    EXPECT_EQ(o.selections(), (std::vector<TextOffsets::Range>{{0, 8}}));
    e.setSelection(Pos{1, 2}, Pos{3, 3}, SelMode::Column);
    EXPECT_EQ(o.selections(), (std::vector<TextOffsets::Range>{{1, 2}, {5, 6}, {9, 10}}));
    e.setSelection(Pos{2, 4}, Pos{1, 1}, SelMode::Normal);
    EXPECT_EQ(o.selections(), (std::vector<TextOffsets::Range>{{0, 6}}));
    e.setCaret(Pos{2, 1});
    EXPECT_TRUE(o.selections().empty());
}

}  // namespace
}  // namespace zelkon::editor

namespace zelkon::editor {
namespace {

TEST(TextOffsets, MeasuringFromAKnownLineGivesTheSameOffsets) {
    Editor e;
    std::string text;
    for (int i = 0; i < 3000; ++i) text += std::string(static_cast<std::size_t>(i % 7), 'a') + "ž\xFF\r\n";
    e.setText(text);
    TextOffsets::Known known;
    const TextOffsets near(e, &known);
    const TextOffsets fresh(e);
    // Steps of one line, of a few and far jumps, both ways.
    const std::int64_t lines[] = {1, 2, 3, 40, 39, 100, 2000, 2001, 1990, 2064, 2065, 3001, 5, 3000};
    for (std::int64_t line : lines) {
        EXPECT_EQ(near.lineStart(line), TextOffsets(e).lineStart(line)) << line;
        const std::int64_t offset = fresh.lineStart(line) + 2;
        EXPECT_EQ(near.posOf(offset), fresh.posOf(offset)) << line;
        EXPECT_EQ(near.posOf(offset + 9), fresh.posOf(offset + 9)) << line;
    }
}

}  // namespace
}  // namespace zelkon::editor
