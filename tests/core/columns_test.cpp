#include "editor/core/columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace zelkon::editor {
namespace {

using Kind = Glyph::Kind;

struct GlyphCase {
    const char* name;
    std::string line;
    std::size_t at;
    std::int64_t cell;
    Kind kind;
    int bytes;
    int cells;
    char32_t cp;
};

TEST(Columns, GlyphTable) {
    const std::vector<GlyphCase> cases = {
        {"ascii", "a", 0, 0, Kind::Text, 1, 1, 'a'},
        {"tab at 0", "\t", 0, 0, Kind::Tab, 1, 8, '\t'},
        {"tab at 5", "\t", 0, 5, Kind::Tab, 1, 3, '\t'},
        {"tab at 8", "\t", 0, 8, Kind::Tab, 1, 8, '\t'},
        {"tab at 15", "\t", 0, 15, Kind::Tab, 1, 1, '\t'},
        {"NUL", std::string(1, '\0'), 0, 0, Kind::Hex, 1, 2, 0},
        {"ESC", "\x1B", 0, 0, Kind::Hex, 1, 2, 0x1B},
        {"DEL", "\x7F", 0, 0, Kind::Hex, 1, 2, 0x7F},
        {"C1 NEL", "\xC2\x85", 0, 0, Kind::Hex, 2, 2, 0x85},
        {"nbsp", "\xC2\xA0", 0, 0, Kind::Text, 2, 1, 0xA0},
        {"c caron", "\xC4\x8D", 0, 0, Kind::Text, 2, 1, 0x10D},
        {"R caron", "\xC5\x98", 0, 0, Kind::Text, 2, 1, 0x158},
        {"combining caron", "\xCC\x8C", 0, 0, Kind::Combining, 2, 0, 0x30C},
        {"zero width joiner", "\xE2\x80\x8D", 0, 0, Kind::Combining, 3, 0, 0x200D},
        {"CJK", "\xE4\xB8\xAD", 0, 0, Kind::Text, 3, 2, 0x4E2D},
        {"fullwidth A", "\xEF\xBC\xA1", 0, 0, Kind::Text, 3, 2, 0xFF21},
        {"emoji", "\xF0\x9F\x98\x80", 0, 0, Kind::Text, 4, 2, 0x1F600},
        {"euro", "\xE2\x82\xAC", 0, 0, Kind::Text, 3, 1, 0x20AC},
        {"max code point", "\xF4\x8F\xBF\xBF", 0, 0, Kind::Text, 4, 1, 0x10FFFF},
        // Every malformed byte is a box of its own.
        {"lone continuation", "\x80", 0, 0, Kind::Hex, 1, 2, 0x80},
        {"overlong 2-byte", "\xC0\x80", 0, 0, Kind::Hex, 1, 2, 0xC0},
        {"overlong C1", "\xC1\xBF", 0, 0, Kind::Hex, 1, 2, 0xC1},
        {"overlong 3-byte", "\xE0\x80\x80", 0, 0, Kind::Hex, 1, 2, 0xE0},
        {"overlong 4-byte", "\xF0\x8F\xBF\xBF", 0, 0, Kind::Hex, 1, 2, 0xF0},
        {"surrogate", "\xED\xA0\x80", 0, 0, Kind::Hex, 1, 2, 0xED},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0, Kind::Hex, 1, 2, 0xF4},
        {"F5 lead", "\xF5\x80\x80\x80", 0, 0, Kind::Hex, 1, 2, 0xF5},
        {"truncated at end", "\xE4\xB8", 0, 0, Kind::Hex, 1, 2, 0xE4},
        {"truncated by ascii", "\xE4\xB8x", 0, 0, Kind::Hex, 1, 2, 0xE4},
        {"second byte of valid char", "\xC4\x8D", 1, 0, Kind::Hex, 1, 2, 0x8D},
    };
    for (const auto& c : cases) {
        const Glyph g = glyphAt(c.line, c.at, c.cell);
        EXPECT_EQ(g.kind, c.kind) << c.name;
        EXPECT_EQ(g.bytes, c.bytes) << c.name;
        EXPECT_EQ(g.cells, c.cells) << c.name;
        EXPECT_EQ(g.cp, c.cp) << c.name;
    }
}

// "č" is 2 bytes and 1 cell, "中" 3 bytes and 2 cells, U+030C a 2-byte combining mark.
const std::string kCz = "\xC4\x8D";
const std::string kWide = "\xE4\xB8\xAD";
const std::string kMark = "\xCC\x8C";

TEST(Columns, CellOfByteTable) {
    struct Case {
        std::string line;
        std::int64_t at;
        std::int64_t cell;
    };
    const std::vector<Case> cases = {
        {"", 0, 0},
        {"", 3, 3},  // virtual space: a cell per byte column
        {"abc", 2, 2},
        {"abc", 10, 10},
        {"a\tb", 2, 8},
        {"abcdefgh\tx", 9, 16},  // tab at a stop takes a full 8 cells
        {"abcdefg\tx", 8, 8},    // tab one short of a stop takes 1
        {"a\t\tb", 3, 16},
        {"\t", 4, 11},  // beyond a tab
        {kCz + "a", 2, 1},
        {kCz + kCz + "x", 4, 2},
        {kCz + "\tx", 3, 8},
        {kWide + "x", 3, 2},
        {kWide + "\t", 4, 8},
        {"c" + kMark + "x", 3, 1},       // the mark adds nothing
        {std::string("a\0b", 3), 2, 3},  // NUL is a 2-cell box
        {"\x80x", 1, 2},
        {kCz, 1, 0},  // inside a character: its first cell
        {kWide, 2, 0},
        {kWide, 5, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cellOfByte(c.line, c.at), c.cell) << '"' << c.line << "\" at " << c.at;
    }
    EXPECT_EQ(lineCells("ab\t" + kWide + kMark + "\x01"), 8 + 2 + 0 + 2);
}

TEST(Columns, ByteOfCellTable) {
    struct Case {
        std::string line;
        std::int64_t cell;
        std::int64_t byte;
    };
    const std::vector<Case> cases = {
        {"", 0, 0},
        {"", 4, 4},
        {"abc", 1, 1},
        {"abc", 5, 5},
        {"a\tb", 1, 1},  // cells of a tab give the tab
        {"a\tb", 7, 1},
        {"a\tb", 8, 2},
        {"a\tb", 9, 3},
        {kWide + "x", 1, 0},  // second cell of a wide character gives its start
        {kWide + "x", 2, 3},
        {kCz + "x", 1, 2},
        {"c" + kMark + "x", 1, 3},  // never between a letter and its mark
        {"\x80x", 1, 0},
        {"\x80x", 2, 1},
        {kWide, 3, 4},
        {"abc", -1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(byteOfCell(c.line, c.cell), c.byte) << '"' << c.line << "\" cell " << c.cell;
    }
}

TEST(Columns, CharBoundaries) {
    const std::string line = "a" + kCz + kWide + "\xF0\x9F\x98\x80" + "\x80" + "\xE4\xB8" + "z";
    //                        0   1-2    3-5      6-9                   10      11-12       13
    struct Case {
        std::size_t at, start, end;
    };
    const std::vector<Case> cases = {
        {0, 0, 1},    {1, 1, 3},    {2, 1, 2},    {3, 3, 6},    {5, 3, 4},    {6, 6, 10},   {9, 6, 7},
        {10, 10, 11}, {11, 11, 12}, {12, 12, 13}, {13, 13, 14}, {14, 14, 15}, {20, 20, 21},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(charStart(line, c.at), c.start) << "at " << c.at;
        // charEnd is defined from a character start; inside a character it steps one byte.
        EXPECT_EQ(charEnd(line, c.at), c.at == c.start ? c.end : c.at + 1) << "at " << c.at;
    }
}

// Mixed lines checked against each other: monotony, round trips, and resuming from any boundary.
TEST(Columns, RoundTripsAndResumeOnMixedLines) {
    const std::vector<std::string> pieces = {"a",
                                             "Z",
                                             " ",
                                             "\t",
                                             kCz,
                                             kWide,
                                             kMark,
                                             "\xF0\x9F\x98\x80",
                                             std::string(1, '\0'),
                                             "\x80",
                                             "\xE4\xB8",
                                             "\xC2\x85",
                                             std::string(20, 'x')};
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        std::string line;
        const int n = static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k) line += pieces[rng() % pieces.size()];

        std::vector<std::int64_t> starts;  // character starts, in order
        for (std::size_t at = 0; at < line.size(); at = charEnd(line, at))
            starts.push_back(static_cast<std::int64_t>(at));
        std::int64_t prev = -1;
        for (const std::int64_t b : starts) {
            const std::int64_t c = cellOfByte(line, b);
            ASSERT_GE(c, prev) << line;
            prev = c;
            if (glyphAt(line, static_cast<std::size_t>(b), c).cells > 0) {
                ASSERT_EQ(byteOfCell(line, c), b) << "round " << round << " byte " << b;
            }
        }
        const auto size = static_cast<std::int64_t>(line.size());
        ASSERT_EQ(byteOfCell(line, lineCells(line)), size);
        ASSERT_EQ(byteOfCell(line, lineCells(line) + 3), size + 3);

        // Resuming from a known boundary gives what a walk from the start gives.
        for (const std::int64_t from : starts) {
            const std::int64_t fromCell = cellOfByte(line, from);
            for (std::int64_t at = from; at <= size + 2; ++at)
                ASSERT_EQ(cellOfByteFrom(line, from, fromCell, at), cellOfByte(line, at));
            for (std::int64_t cell = fromCell; cell <= lineCells(line) + 2; ++cell)
                ASSERT_EQ(byteOfCellFrom(line, from, fromCell, cell), byteOfCell(line, cell));
        }
    }
}

TEST(Columns, LongAsciiLineWithRareSpecials) {
    std::string line(100'000, 'x');
    line[50'000] = '\t';  // at cell 50000, a multiple of 8: 8 cells
    line.replace(70'000, 1, kWide);
    const std::int64_t wideCell = 70'000 + 7;
    EXPECT_EQ(cellOfByte(line, 50'001), 50'008);
    EXPECT_EQ(cellOfByte(line, 70'000), wideCell);
    EXPECT_EQ(cellOfByte(line, 70'003), wideCell + 2);
    EXPECT_EQ(byteOfCell(line, wideCell + 1), 70'000);
    EXPECT_EQ(byteOfCell(line, 50'004), 50'000);
    EXPECT_EQ(lineCells(line), static_cast<std::int64_t>(line.size()) + 7 + 2 - 3);
    // Resuming near the end only walks the rest.
    EXPECT_EQ(cellOfByteFrom(line, 90'000, 90'006, 90'010), 90'016);
    EXPECT_EQ(byteOfCellFrom(line, 90'000, 90'006, 90'016), 90'010);
}

// Marks kept across queries and edits of a line several strides long give what a walk from the start
// gives: every query kind, near the end, near the last query and anywhere, after edits at the end (the
// common case, which keeps the marks left of it) and anywhere else.
TEST(Columns, MarksFollowEditsOfALongLine) {
    const std::vector<std::string> pieces = {"abc",
                                             "\t",
                                             kCz,
                                             kWide,
                                             kMark,
                                             "\xF0\x9F\x98\x80",
                                             std::string(1, '\0'),
                                             "\x80",
                                             "\xE4\xB8",
                                             "\xC2",
                                             std::string(300, 'x'),
                                             " "};
    std::mt19937 rng(5);
    auto piece = [&] { return pieces[rng() % pieces.size()]; };
    for (int round = 0; round < 12; ++round) {
        // Some lines begin with a combining mark that has no base: cell 0 is then drawn after it.
        std::string line = round % 3 == 0 ? kMark : std::string();
        while (line.size() < 3 * CellMarks::kStride) line += piece();
        CellMarks marks;
        std::int64_t last = 0;  // the last byte asked about
        for (int step = 0; step < 400; ++step) {
            const auto size = static_cast<std::int64_t>(line.size());
            const std::int64_t width = lineCells(line);
            const std::string ctx = "round " + std::to_string(round) + " step " + std::to_string(step);
            auto near = [&](std::int64_t base, std::int64_t spread, std::int64_t hi) {
                return std::clamp<std::int64_t>(
                    base + static_cast<std::int64_t>(rng() % (2 * spread + 1)) - spread, 0, hi);
            };
            const unsigned what = rng() % 8;
            if (what < 5) {
                const unsigned where = rng() % 3;
                const std::int64_t at = where == 0   ? near(size, 40, size + 5)
                                        : where == 1 ? near(last, 30, size + 5)
                                                     : static_cast<std::int64_t>(rng() % (size + 6));
                last = at;
                ASSERT_EQ(marks.cellOfByte(line, at), cellOfByte(line, at)) << ctx << " byte " << at;
                const std::int64_t cell = cellOfByte(line, at) + static_cast<std::int64_t>(rng() % 3);
                ASSERT_EQ(marks.byteOfCell(line, cell), byteOfCell(line, cell)) << ctx << " cell " << cell;
                const CellMark b = marks.boundaryBefore(line, cell);
                ASSERT_LE(b.cell, cell) << ctx;
                ASSERT_EQ(cellOfByte(line, b.byte), b.cell) << ctx << " boundary " << b.byte;
                ASSERT_EQ(marks.width(line), width) << ctx;
                ASSERT_EQ(marks.byteOfCell(line, 0), byteOfCell(line, 0)) << ctx;
                continue;
            }
            // An edit: at the end half of the time, else anywhere; the new text measured as the document
            // does (from the last mark the edit leaves valid) or left for the next query.
            const auto at = static_cast<std::size_t>(what < 7 ? near(size, 6, size) : rng() % (size + 1));
            const std::size_t gone = std::min<std::size_t>(line.size() - at, rng() % 4);
            std::string next = line;
            next.replace(at, gone, rng() % 3 == 0 ? std::string() : piece());
            if (rng() % 2) {
                const CellMark from = marks.startFor(at);
                ASSERT_EQ(cellOfByte(next, from.byte), from.cell) << ctx;
                const CellMark tip = advanceCells(next, from, static_cast<std::int64_t>(next.size()) - 8,
                                                  std::numeric_limits<std::int64_t>::max());
                line = std::move(next);
                marks.changedFrom(at, lineCells(line), tip);
            } else {
                line = std::move(next);
                marks.changedFrom(at);
            }
        }
    }
}

}  // namespace
}  // namespace zelkon::editor
