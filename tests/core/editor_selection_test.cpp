// Selections in three shapes, clipboard shapes, mouse selection, bookmarks, brackets and the viewport.
#include <gtest/gtest.h>

#include "editor_notation.h"

namespace zelkon::editor::test {
namespace {

TEST(ColumnSelection, RectangleOfDisplayCellsCutAndUndo) {
    Editor e;
    load(e, "a|bcd\nefgh\nij\n\tx");
    const DocState original = docState(e);
    press(e, "{ecColSelRight}{ecColSelRight}{ecColSelDown}{ecColSelDown}");
    EXPECT_EQ(e.selectionShape(), SelMode::Column);
    EXPECT_EQ(e.selectedText(), "bc\r\nfg\r\nj");
    EXPECT_EQ(e.cutSelection(), "bc\r\nfg\r\nj");
    EXPECT_EQ(e.text(), "ad\r\neh\r\ni\r\n\tx\r\n");
    expectRoundTrip(e, original, "column cut");
}

TEST(ColumnSelection, ModeAppliesToShiftMovesAndTabsCountAsCells) {
    Editor e;
    load(e, "ab|cdefghijk\n\txyz");
    press(e, "{ecColumnSelect}{ecSelDown}");
    EXPECT_EQ(e.selectionMode(), SelMode::Column);
    EXPECT_EQ(e.selectionShape(), SelMode::Column);
    // The caret cannot stand inside the tab (cells 0-7): it goes to the tab's start, cell 0.
    EXPECT_EQ(e.caret(), (Pos{2, 1}));
    EXPECT_EQ(e.selectedText(), "ab\r\n");
    press(e, "{ecSelRight}{ecSelRight}{ecSelRight}{ecSelRight}{ecSelRight}");
    EXPECT_EQ(e.caret(), (Pos{2, 6}));  // cell 12
    EXPECT_EQ(e.selectedText(), "cdefghijk\r\n\txyz");
}

// The block keeps its place, so that unindent takes back what indent put in.
TEST(ColumnSelection, IndentAddsSpacesAtTheLeftEdge) {
    Editor e;
    load(e, "ab|cd\nefgh\ni");
    press(e, "{ecColSelDown}{ecColSelDown}{ecColSelRight}{ecBlockIndent}");
    EXPECT_EQ(e.text(), "ab  cd\r\nef  gh\r\ni   \r\n");
    press(e, "{ecBlockUnindent}");
    EXPECT_EQ(e.text(), "abcd\r\nefgh\r\ni \r\n");
}

struct PasteCase {
    const char* start;
    const char* text;
    SelMode shape;
    const char* expected;
};

void PrintTo(const PasteCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text) << " pasted into " << ::testing::PrintToString(c.start);
}

class Paste : public ::testing::TestWithParam<PasteCase> {};

TEST_P(Paste, InsertsInItsShape) {
    const auto& c = GetParam();
    Editor e;
    load(e, c.start);
    const DocState original = docState(e);
    e.paste(c.text, c.shape);
    EXPECT_EQ(render(e), c.expected);
    expectRoundTrip(e, original, c.start);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Paste,
    ::testing::Values(PasteCase{"a|b", "x\r\ny", SelMode::Normal, "ax\ny|b"},
                      PasteCase{"a[b]|c", "XY", SelMode::Normal, "aXY|c"},
                      PasteCase{"ab|", "c  ", SelMode::Normal, "abc..|"},
                      PasteCase{"a|b", "x\r\n", SelMode::Normal, "ax\n|b"},
                      PasteCase{"ab|\ncd", "X\r\nY\r\nZ", SelMode::Column, "abX\ncdY\n  Z|"},
                      PasteCase{"abcd|\nx", "1\n2", SelMode::Column, "abcd1\nx   2|"},
                      // Copied whole lines go in at the caret like any text.
                      PasteCase{"th|ird", "one\r\ntwo\r\n", SelMode::Line, "thone\ntwo\n|ird"},
                      PasteCase{"a\nb|c", "X\r\n", SelMode::Line, "a\nbX\n|c"},
                      PasteCase{"a|", "L1\r\nL2", SelMode::Line, "aL1\nL2|"}));

TEST(LineSelection, TakesWholeLines) {
    Editor e;
    load(e, "one\nt|wo\nthree\nfour");
    press(e, "{ecLineSelect}{ecSelDown}");
    EXPECT_EQ(e.selectionShape(), SelMode::Line);
    EXPECT_EQ(e.selectedText(), "two\r\nthree\r\n");
    e.cutSelection();
    EXPECT_EQ(e.text(), "one\r\nfour\r\n");
    EXPECT_EQ(e.caret(), (Pos{2, 1}));
}

TEST(Mouse, PressDragAndShiftPress) {
    Editor e;
    load(e, "abc\ndef|");
    e.mousePress(Pos{1, 2}, false);
    EXPECT_FALSE(e.hasSelection());
    e.mouseDrag(Pos{2, 3});
    EXPECT_EQ(e.selectedText(), "bc\r\nde");
    e.mousePress(Pos{1, 3}, true);  // extends from the anchor
    EXPECT_EQ(e.selectedText(), "b");
    e.mousePress(Pos{1, 9}, false);  // beyond the end of the line
    EXPECT_EQ(e.caret(), (Pos{1, 9}));
    e.mousePress(Pos{9, 1}, false);  // below the text: clamped
    EXPECT_EQ(e.caret(), (Pos{2, 1}));
}

TEST(Mouse, PressNeverLandsInsideACharacter) {
    Editor e;
    load(e, "ač|x");
    e.mousePress(Pos{1, 3}, false);  // the second byte of č
    EXPECT_EQ(e.caret(), (Pos{1, 2}));
}

TEST(Mouse, WordLineAndParagraphSelection) {
    struct {
        const char* line;
        std::int64_t col;
        const char* word;
    } words[] = {
        {"žluťoučký kůň", 3, "žluťoučký"},
        {"x a#b y", 3, "a#b"},
        {"a-b", 1, "a"},
        {"a-b", 2, "b"},  // off a word: the next word on the line
        {"  foo_1$ bar", 1, "foo_1$"},
    };
    for (const auto& w : words) {
        Editor e;
        load(e, w.line);
        e.selectWordAt(Pos{1, w.col});
        EXPECT_EQ(e.selectedText(), w.word) << w.line;
        EXPECT_EQ(e.caret(), std::max(e.caret(), e.anchor())) << "caret at the word's end";
    }
    Editor e;
    load(e, "  ab cd  \nx\n\npara\ngraph");
    e.selectLineAt(Pos{1, 1});
    EXPECT_EQ(e.selectedText(), "ab cd");
    EXPECT_EQ(e.caret(), (Pos{1, 8}));
    e.selectParagraphAt(Pos{2, 1});
    EXPECT_EQ(e.anchor(), (Pos{1, 1}));
    EXPECT_EQ(e.caret(), (Pos{3, 1}));
    e.selectParagraphAt(Pos{4, 2});
    EXPECT_EQ(e.anchor(), (Pos{4, 1}));
    EXPECT_EQ(e.caret(), (Pos{5, 6}));  // the run ends the text
}

TEST(Mouse, MiddleButtonInsertsAtThePoint) {
    Editor e;
    load(e, "abc\nd|ef");
    e.insertAt(Pos{1, 2}, "XY");
    EXPECT_EQ(e.text(), "aXYbc\r\ndef\r\n");
    EXPECT_EQ(e.caret(), (Pos{1, 2}));
    EXPECT_FALSE(e.hasSelection());
}

TEST(Bookmarks, SetMovesGotoJumpsAndTheyFollowTheirLines) {
    Editor e;
    std::string text;
    for (int i = 1; i <= 12; ++i) text += "line" + std::to_string(i) + "\n";
    e.setText(text);
    e.setCaret(Pos{3, 2});
    e.execute(Command::ecSetMarker5);
    e.setCaret(Pos{9, 2});
    e.execute(Command::ecSetMarker5);
    EXPECT_EQ(e.bookmark(5), (Pos{9, 2}));
    e.setCaret(Pos{1, 1});
    e.execute(Command::ecGotoMarker5);
    EXPECT_EQ(e.caret(), (Pos{9, 2}));
    e.execute(Command::ecGotoMarker4);  // unset: nothing
    EXPECT_EQ(e.caret(), (Pos{9, 2}));
    e.setCaret(Pos{2, 1});
    press(e, "{ecLineBreak}{ecLineBreak}");
    EXPECT_EQ(e.bookmark(5), (Pos{11, 2}));
    press(e, "{ecDeleteLine}");
    EXPECT_EQ(e.bookmark(5), (Pos{10, 2}));
}

// A bookmark on line 3 of four lines, after a change made with the caret at `at`.
TEST(Bookmarks, FollowJoinsAndRemovedLines) {
    struct {
        Pos at;
        const char* keys;
        std::int64_t line;
    } cases[] = {
        {{3, 1}, "{ecDeleteLastChar}", 2},  // joined into the line above: goes up with its text
        {{2, 2}, "{ecDeleteChar}", 2},      // the same join from the line above's end
        {{3, 1}, "{ecDeleteLine}", 3},      // removed: stays on the line now in its place
        {{2, 1}, "{ecDeleteLine}", 2},      // a line above removed
        {{2, 2}, "{ecLineBreak}", 4},       // a line put in above it
        {{3, 2}, "{ecLineBreak}", 3},       // its line split after its start
        {{4, 1}, "{ecDeleteLine}", 3},      // a line below removed
    };
    for (const auto& c : cases) {
        Editor e;
        e.setText("a\nb\nc\nd\n");
        e.setCaret(Pos{3, 1});
        e.execute(Command::ecSetMarker1);
        e.setCaret(c.at);
        press(e, c.keys);
        ASSERT_TRUE(e.bookmark(1)) << c.keys;
        EXPECT_EQ(e.bookmark(1)->line, c.line) << c.keys << " at " << c.at.line << ":" << c.at.col;
    }
}

TEST(Brackets, PairAtCaretLeftSideFirst) {
    struct {
        const char* start;
        std::optional<std::pair<Pos, Pos>> pair;
    } cases[] = {
        {"f(a{1}|)", std::make_pair(Pos{1, 6}, Pos{1, 4})},
        {"f(a{1})|", std::make_pair(Pos{1, 7}, Pos{1, 2})},
        {"|(x\n(y)\n)", std::make_pair(Pos{1, 1}, Pos{3, 1})},
        {"(x{)|", std::make_pair(Pos{1, 4}, Pos{1, 1})},  // other kinds are ignored
        {"\"a\"\"|b\"", std::make_pair(Pos{1, 4}, Pos{1, 6})},
        {"\"a\"|\"b\"", std::make_pair(Pos{1, 3}, Pos{1, 1})},
        {"'a|", std::nullopt},
        {"(a|", std::nullopt},
    };
    for (const auto& c : cases) {
        Editor e;
        load(e, c.start);
        EXPECT_EQ(e.bracketPair(), c.pair) << c.start;
    }
}

TEST(Viewport, PagingAndScrolling) {
    Editor e;
    std::string text;
    for (int i = 1; i <= 100; ++i) text += "l" + std::to_string(i) + "\n";
    e.setText(text);
    e.setViewSize(10, 80);
    e.setCaret(Pos{3, 2});
    e.execute(Command::ecPageDown);
    EXPECT_EQ(e.topLine(), 11);
    EXPECT_EQ(e.caret(), (Pos{13, 2}));
    e.execute(Command::ecPageBottom);
    EXPECT_EQ(e.caret().line, 20);
    e.execute(Command::ecPageTop);
    EXPECT_EQ(e.caret().line, 11);
    e.execute(Command::ecScrollDown);
    EXPECT_EQ(e.topLine(), 12);
    EXPECT_EQ(e.caret().line, 12);  // pushed along, the nearest visible line
    e.execute(Command::ecScrollUp);
    EXPECT_EQ(e.topLine(), 11);
    EXPECT_EQ(e.caret().line, 12);  // still visible: stays
    e.execute(Command::ecEditorBottom);
    EXPECT_EQ(e.topLine(), 91);
    e.setTopLine(500);
    EXPECT_EQ(e.topLine(), 91);  // never past the last line
    e.execute(Command::ecSelPageUp);
    EXPECT_EQ(e.caret().line, 90);
    EXPECT_TRUE(e.hasSelection());
}

TEST(Caret, MaxColumnFollowsTheLongestLine) {
    Editor e;
    load(e, "|ab");
    EXPECT_EQ(e.maxCaretColumn(), 1024);
    e.typeText(std::string(2000, 'x'));
    EXPECT_EQ(e.maxCaretColumn(), 2003);
    e.execute(Command::ecDeleteLine);
    EXPECT_EQ(e.maxCaretColumn(), 1024);
    e.undo();
    EXPECT_EQ(e.maxCaretColumn(), 2003);
    e.setCaret(Pos{1, 5000});
    EXPECT_EQ(e.caret().col, 2003);
    e.setText("short\n" + std::string(3000, 'y') + "\n");  // a loaded long line counts at once
    EXPECT_EQ(e.maxCaretColumn(), 3001);
}

TEST(Caret, MaxColumnCountsDisplayCells) {
    Editor e;
    std::string czech;
    for (int i = 0; i < 600; ++i) czech += "č";
    e.setText(czech + "\nab\n" + std::string(200, '\t'));
    EXPECT_EQ(e.maxCaretColumn(), 1601);  // the 200 tabs are 1600 cells wide
    e.execute(Command::ecEditorBottom);
    e.execute(Command::ecDeleteLine);  // now the widest line is 600 cells: the limit is 1024 again
    EXPECT_EQ(e.maxCaretColumn(), 1024);
    e.setCaret(Pos{2, 5000});
    EXPECT_EQ(e.caret().col, 1024);
    e.setCaret(Pos{1, 5000});  // 1200 bytes are 600 cells; the caret stops at cell 1024 behind them
    EXPECT_EQ(e.caret().col, 1201 + 1023 - 600);
    e.setCaret(Pos{1, 1201});
    e.execute(Command::ecLineEnd);
    for (int i = 0; i < 500; ++i) e.execute(Command::ecRight);
    EXPECT_EQ(e.caret().col, 1201 + 1023 - 600);
    e.undo();  // the tab line comes back, and with it the wider limit
    EXPECT_EQ(e.maxCaretColumn(), 1601);
}

TEST(Viewport, ScrollLimitsFollowTheLinesAndTheFarthestCaretColumn) {
    Editor e;
    e.setText(std::string(30, '\n'));
    e.setViewSize(10, 100);
    EXPECT_EQ(e.maxTopLine(), 21);
    e.setTopLine(-5);
    EXPECT_EQ(e.topLine(), 1);
    EXPECT_EQ(e.maxLeftCell(), 1024 - 100);
    e.scrollCells(-3);
    EXPECT_EQ(e.leftCell(), 0);
    e.scrollCells(5000);
    EXPECT_EQ(e.leftCell(), 924);
    e.scrollCells(-24);
    EXPECT_EQ(e.leftCell(), 900);
    for (const auto& [asked, got] : {std::pair<std::int64_t, std::int64_t>{5000, 924}, {-7, 0}, {300, 300}}) {
        e.setLeftCell(asked);
        EXPECT_EQ(e.leftCell(), got) << asked;
    }
    // The caret revealed at the farthest column scrolls no farther than the limit.
    e.setLeftCell(0);
    e.setCaret(Pos{1, 1024});
    e.scrollCaretIntoView();
    EXPECT_EQ(e.leftCell(), 924);
    e.setText(std::string(2000, 'x'));  // a longer line lets the view go farther
    EXPECT_EQ(e.maxLeftCell(), 2001 - 100);
    e.setViewSize(10, 3000);
    EXPECT_EQ(e.maxLeftCell(), 0);
    e.scrollCells(7);
    EXPECT_EQ(e.leftCell(), 0);
}

}  // namespace
}  // namespace zelkon::editor::test

namespace zelkon::editor::test {
namespace {

TEST(BadInput, LongLinesAndBinaryBytesEditAndUndoExactly) {
    std::string big(6 << 20, 'x');
    big[1000] = '\0';
    big[2000] = '\xff';
    big[3000] = '\x80';
    Editor e;
    e.replaceAllLines(storeOf({big, std::string("tail\0end", 8)}));
    const DocState original = docState(e);
    EXPECT_EQ(e.maxCaretColumn(),
              static_cast<std::int64_t>(big.size()) + 3 + 1);  // three bytes drawn as 2-cell boxes
    press(e, "{ecLineEnd}ab{ecDeleteChar}{ecLineStart}{ecDeleteChar}");
    EXPECT_EQ(e.lineCount(), 1);
    EXPECT_EQ(e.lineText(1).size(), big.size() + 2 + 8 - 1);
    EXPECT_EQ(e.lineText(1).substr(big.size() - 1), std::string_view("abtail\0end", 10));
    e.setCaret(Pos{1, 3000});  // on the stray continuation byte: a character of its own
    EXPECT_EQ(e.caret().col, 3000);
    press(e, "{ecDeleteWord}");  // NUL and bad bytes are word characters: the whole run goes
    EXPECT_EQ(e.lineText(1).substr(0, 2999), big.substr(1, 2999));
    EXPECT_EQ(e.lineText(1).size(), 2999u);
    expectRoundTrip(e, original, "long line");
}

}  // namespace
}  // namespace zelkon::editor::test
