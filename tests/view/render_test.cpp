// What the text area shows: tabs, the right edge, raw bytes, bracket pairs, search highlight, selection.
#include <QPalette>
#include <QScrollBar>
#include <algorithm>
#include <map>
#include <string>

#include "editor/core/columns.h"
#include "editor/view/synedit_settings.h"
#include "view_fixture.h"

namespace zelkon::view::testing {
namespace {

using editor::Pos;
using editor::SelMode;

// Checks painting by its pixels: a test sets text and state, grabs the widget as an image and
// counts colours inside the rectangle of a cell. Cells count from 0 and editor columns from 1, so
// column 5 is cell 4 on a line of single-cell characters. Where a test changes the caret or
// selection directly through the editor, it usually calls update() and processEvents() before
// grabbing, so that the image shows the new state. HighlightTest adds fixed match colours, and
// some of its tests read visibleMatches() instead of pixels.
class RenderTest : public ViewTest {};

TEST_F(RenderTest, RightEdgeAfterEightyColumnsOverFullHeight) {
    setText(std::string(100, 'x') + "\r\n");
    const QImage img = grab();
    const int edge = textLeft() + 80 * cellW();
    // The line has 100 characters, so at the top the edge crosses text and must still be silver
    // there. The mask drops the alpha byte before comparing.
    for (int y : {1, lineH() / 2, img.height() - 1}) EXPECT_EQ(img.pixel(edge, y) & 0xFFFFFF, 0xC0C0C0u) << y;
    // One pixel to either side is not silver, so the edge is one pixel wide. This is checked at
    // the bottom of the image, where there is no text.
    EXPECT_NE(img.pixel(edge - 1, img.height() - 1) & 0xFFFFFF, 0xC0C0C0u);
    EXPECT_NE(img.pixel(edge + 1, img.height() - 1) & 0xFFFFFF, 0xC0C0C0u);
    // It moves with horizontal scrolling.
    edit.editor().setLeftCell(10);
    edit.editor().setTopLine(1);
    edit.horizontalScrollBar()->setValue(10);
    QApplication::processEvents();
    // With 10 cells scrolled away, the edge of column 80 appears 70 cells from the text's left
    // side.
    EXPECT_EQ(grab().pixel(edge - 10 * cellW(), img.height() - 1) & 0xFFFFFF, 0xC0C0C0u);
}

TEST_F(RenderTest, WhiteAreaAndTabsToTheNextMultipleOfEight) {
    setText("\tX\r\nab\tY\r\n");
    const QImage img = grab();
    EXPECT_EQ(img.pixel(textLeft() + 2, img.height() - 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(countDark(img, cells(0, 0, 8)), 0) << "a tab is blank space";
    EXPECT_GT(countDark(img, cells(0, 8)), 0) << "X at cell 8";
    // After "ab" the tab covers cells 2 to 7, six instead of eight, because it ends at a multiple
    // of eight and has no fixed width.
    EXPECT_EQ(countDark(img, cells(1, 2, 6)), 0);
    EXPECT_GT(countDark(img, cells(1, 8)), 0) << "Y at cell 8 after ab and a tab";
}

TEST_F(RenderTest, InvalidBytesAndControlsAreHexBoxesAndKeepTheText) {
    // The length is given because the bytes contain a zero, at which a plain C string would end.
    // The boxes take cells 0 to 5, then "abc" 6 to 8, and the last control 9 and 10.
    const std::string bytes("\xff\xfe\0abc\x01", 7);
    setText(bytes + "\r\n");
    const QImage img = grab();
    for (int box = 0; box < 3; ++box) EXPECT_GT(countDark(img, cells(0, box * 2, 2)), 0) << box;
    EXPECT_GT(countDark(img, cells(0, 6)), 0) << "a after three two-cell boxes";
    EXPECT_GT(countDark(img, cells(0, 9, 2)), 0) << "the trailing control";
    EXPECT_EQ(edit.editor().lineText(1), bytes) << "drawing never alters the bytes";
}

TEST_F(RenderTest, WideAndCombiningCharacters) {
    // The literals are split because a hex escape takes in every hex digit that follows it: "\xad"
    // directly followed by "a", or "\x81" by "b", would be read as one longer escape.
    setText(
        "\xe4\xb8\xad"
        "a\r\ne\xcc\x81"
        "b\r\n");  // a CJK char then 'a'; e + combining acute then 'b'
    const QImage img = grab();
    EXPECT_GT(countDark(img, cells(0, 2)), 0) << "a after a two-cell character";
    EXPECT_EQ(countDark(img, cells(0, 3, 4)), 0);
    EXPECT_GT(countDark(img, cells(1, 1)), 0) << "b right after e with its mark";
    EXPECT_EQ(countDark(img, cells(1, 2, 4)), 0);
}

// Bold brackets have more ink than the same brackets drawn plainly.
TEST_F(RenderTest, BracketPairAtTheCaretIsBold) {
    setText("f(a[1])\r\n");
    // At column 1 the caret touches no bracket, so this image gives each cell's plain ink. The
    // editor is not given the focus in this test, so no caret adds dark pixels to either image.
    edit.editor().setCaret(Pos{1, 1});
    QApplication::processEvents();
    const QImage plain = grab();
    struct Case {
        int caretCol;
        int open, close;  // cells expected bold
    } cases[] = {{7, 3, 5}, {8, 1, 6}};
    // The brackets are at cells 1, 3, 5 and 6. At column 7 the caret stands between "]" and ")",
    // and the one before it wins, so 3 and 5 are bold. At column 8 only ")" is next to it, which
    // gives 1 and 6.
    for (const Case& c : cases) {
        edit.editor().setCaret(Pos{1, c.caretCol});
        edit.viewport()->update();
        QApplication::processEvents();
        const QImage img = grab();
        for (int cell = 0; cell < 7; ++cell) {
            const bool bold = cell == c.open || cell == c.close;
            const int ink = countDark(img, cells(0, cell)), base = countDark(plain, cells(0, cell));
            if (bold)
                EXPECT_GT(ink, base) << "caret " << c.caretCol << " cell " << cell;
            else
                EXPECT_EQ(ink, base) << "caret " << c.caretCol << " cell " << cell;
        }
    }
}

TEST_F(RenderTest, CaretOnlyWhileFocusedThinWhenInsertingBlockWhenOverwriting) {
    setText("abc\r\n");
    // On a blank cell every dark pixel belongs to the caret, so the counts below can be exact.
    edit.editor().setCaret(Pos{1, 5});  // beyond the end, over blank cells
    edit.viewport()->update();
    QApplication::processEvents();
    EXPECT_EQ(countDark(grab(), cells(0, 4)), 0) << "no caret without focus";

    edit.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(edit.hasFocus());
    const QImage insert = grab();
    EXPECT_EQ(countDark(insert, cells(0, 4)), 2 * lineH()) << "a two-pixel vertical line";
    // The same count in a strip two pixels wide shows that the line stands at the cell's left
    // side.
    EXPECT_EQ(countDark(insert, QRect(textLeft() + 4 * cellW(), 0, 2, lineH())), 2 * lineH());

    // ecToggleMode switches from inserting to overwriting, and the ASSERT below makes sure of it
    // before the block is measured.
    edit.runCommand(editor::Command::ecToggleMode);
    edit.viewport()->update();
    QApplication::processEvents();
    ASSERT_FALSE(edit.editor().insertMode());
    EXPECT_EQ(countDark(grab(), cells(0, 4)), cellW() * lineH()) << "a block over the whole cell";
}

TEST_F(RenderTest, SelectionShapes) {
    setText("abcdef\r\nab\r\nabcdef\r\n");
    const QRgb sel = edit.palette().color(QPalette::Active, QPalette::Highlight).rgb();
    struct Case {
        SelMode shape;
        Pos anchor, caret;
        std::vector<std::pair<int, int>> rows;  // selected cells [from, to) of rows 0..2
    } cases[] = {
        {SelMode::Normal, {1, 3}, {3, 2}, {{2, 6}, {0, 2}, {0, 1}}},
        {SelMode::Column, {1, 2}, {3, 5}, {{1, 4}, {1, 4}, {1, 4}}},  // into the short line's virtual space
        {SelMode::Column, {3, 5}, {1, 2}, {{1, 4}, {1, 4}, {1, 4}}},  // same block from the other corner
    };
    for (const Case& c : cases) {
        edit.editor().setSelection(c.anchor, c.caret, c.shape);
        edit.viewport()->update();
        QApplication::processEvents();
        const QImage img = grab();
        for (int row = 0; row < 3; ++row) {
            const auto [from, to] = c.rows[static_cast<std::size_t>(row)];
            for (int cell = 0; cell < 8; ++cell) {
                const bool inside = cell >= from && cell < to;
                // Letters cover part of the selection colour, so a cell counts as selected when
                // more than half of its pixels have it.
                EXPECT_EQ(countPixels(img, cells(row, cell), sel) > cellW() * lineH() / 2, inside)
                    << int(c.shape) << " row " << row << " cell " << cell;
            }
        }
    }
    // Cell 30 lies far beyond "abcdef", so colour there can only come from marking the full row.
    // Row 2 must stay free of it; nothing is asserted about row 1.
    edit.editor().setSelection(Pos{1, 1}, Pos{2, 1}, SelMode::Line);
    edit.viewport()->update();
    QApplication::processEvents();
    const QImage lines = grab();
    EXPECT_GT(countPixels(lines, cells(0, 30), sel), 0) << "a line selection takes the whole row";
    EXPECT_EQ(countPixels(lines, cells(2, 0, 8), sel), 0);
}

TEST_F(RenderTest, HeldBlanksPlaceTheCaretAfterThem) {
    setText("ab\r\n");
    edit.editor().setCaret(Pos{1, 3});
    edit.editor().typeText("   ");
    ASSERT_EQ(edit.editor().heldBlanks(), "   ") << "trailing blanks are held apart";
    ASSERT_EQ(edit.editor().lineText(1), "ab");
    edit.setFocus();
    QApplication::processEvents();
    // The line's text is still "ab", but the caret is drawn at cell 2 + 3 = 5, after the three
    // held blanks.
    EXPECT_EQ(countDark(grab(), cells(0, 5)), 2 * lineH());
}

class HighlightTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        // These colours keep red in the lowest byte, the reverse of QRgb: 0x00FFFF here is the
        // yellow 0xFFFF00 of kYellow, and 0xFF0000 is the blue 0x0000FF of kBlue.
        edit.HighlightAllColor().Background = 0x00FFFF;
        edit.HighlightAllColor().Foreground = 0xFF0000;
    }
    static constexpr QRgb kYellow = 0xFFFF00, kBlue = 0x0000FF;
};

TEST_F(HighlightTest, MatchesAreYellowWithBlueText) {
    setText("xx ABC yy aBc\r\nnothing\r\n");
    edit.SetHighlightSearch("abc", 0);
    QApplication::processEvents();
    const QImage img = grab();
    // The search with flags 0 ignores case, so "abc" finds ABC at cells 3 to 5 and aBc at 10 to
    // 12.
    for (int cell : {3, 4, 5, 10, 11, 12}) {
        EXPECT_GT(countPixels(img, cells(0, cell), kYellow), 0) << cell;
        EXPECT_GT(countPixels(img, cells(0, cell), kBlue), 0) << cell;
    }
    for (int cell : {0, 1, 2, 6, 7, 8, 9}) EXPECT_EQ(countPixels(img, cells(0, cell), kYellow), 0) << cell;
    EXPECT_EQ(countPixels(img, cells(1, 0, 20), kYellow), 0);
}

TEST_F(HighlightTest, SelectionWinsOverTheHighlight) {
    setText("abc abc\r\n");
    edit.SetHighlightSearch("abc", 0);
    // Columns 1 to 4 cover only the first "abc"; the second, at cells 4 to 6, must keep its
    // yellow.
    edit.editor().setSelection(Pos{1, 1}, Pos{1, 4}, SelMode::Normal);
    edit.viewport()->update();
    QApplication::processEvents();
    const QImage img = grab();
    const QRgb selection = edit.palette().color(QPalette::Active, QPalette::Highlight).rgb();
    for (int cell = 0; cell < 3; ++cell) {
        EXPECT_EQ(countPixels(img, cells(0, cell), kYellow), 0) << cell;
        EXPECT_GT(countPixels(img, cells(0, cell), selection), 0) << cell;
    }
    for (int cell = 4; cell < 7; ++cell) EXPECT_GT(countPixels(img, cells(0, cell), kYellow), 0) << cell;
}

TEST_F(HighlightTest, OnlyLinesOnScreenAreSearchedAndScrollingRefreshes) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += "abc\r\n";
    setText(text);
    edit.SetHighlightSearch("abc", 0);
    // The added 1 counts a row that is cut off at the bottom, which is searched too.
    const std::int64_t rows = edit.viewport()->height() / lineH() + 1;
    ASSERT_FALSE(edit.visibleMatches().empty());
    for (const editor::Match& m : edit.visibleMatches()) EXPECT_LE(m.start.line, rows);
    // Scrolling alone must renew the matches: the search is not set again before the first match
    // is expected on the new top line.
    edit.verticalScrollBar()->setValue(300);
    QApplication::processEvents();
    ASSERT_FALSE(edit.visibleMatches().empty());
    EXPECT_EQ(edit.visibleMatches().front().start.line, edit.editor().topLine());
    EXPECT_GT(countPixels(grab(), cells(0, 0, 3), kYellow), 0);
}

TEST_F(HighlightTest, MultiLineTextOnTheLastRowReachesBelowTheScreen) {
    // The occurrence starts on the last row on screen and ends on the line below it.
    const std::int64_t rows = edit.viewport()->height() / lineH() + 1;
    std::string text;
    // This writes rows - 1 filler lines, so "xx ab" becomes line number rows, the last one on
    // screen, and "cd yy" the first below it.
    for (std::int64_t i = 1; i < rows; ++i) text += "-\r\n";
    text += "xx ab\r\ncd yy\r\n";
    setText(text);
    // The search text has a plain line feed and the document has CR LF, yet they match. The start
    // is column 4, after "xx" and the blank.
    edit.SetHighlightSearch("ab\ncd", 0);
    ASSERT_EQ(edit.visibleMatches().size(), 1u);
    EXPECT_EQ(edit.visibleMatches().front().start, (Pos{rows, 4}));
}

TEST_F(HighlightTest, LongLineGivesOnlyTheOccurrencesOnScreen) {
    setText(std::string(1'000'000, 'a') + "\r\n");
    edit.SetHighlightSearch("a", 0);
    const std::size_t onScreen = edit.visibleMatches().size();
    EXPECT_GT(onScreen, 10u);
    // The line holds a million occurrences, so a count below 1000 shows that matches left and
    // right of the screen are not collected.
    EXPECT_LT(onScreen, 1000u);
    edit.horizontalScrollBar()->setValue(500);
    QApplication::processEvents();
    ASSERT_FALSE(edit.visibleMatches().empty());
    // leftCell counts from 0 and columns from 1: when cell 500 is leftmost, the first match starts
    // at column 501.
    EXPECT_EQ(edit.visibleMatches().front().start.col, edit.editor().leftCell() + 1);
    EXPECT_GT(countPixels(grab(), cells(0, 0), kYellow), 0);
}

TEST_F(HighlightTest, SameSearchTwiceRepaintsNothingNewColoursDo) {
    setText("abc\r\n");
    edit.SetHighlightSearch("abc", 0);
    QApplication::processEvents();
    edit.HighlightAllColor().Background = 0x00FF00;  // green
    // Text and flags are the same as before and only the colour differs, so a shortcut that
    // compared just those two would leave the old yellow on screen.
    edit.SetHighlightSearch("abc", 0);
    QApplication::processEvents();
    EXPECT_GT(countPixels(grab(), cells(0, 0), 0x00FF00), 0);
}

}  // namespace
}  // namespace zelkon::view::testing

namespace zelkon::view::testing {
namespace {

// Which pixels of a cell are ink: those that differ from the cell's most frequent colour (its background,
// whatever marking paints it) and from the silver of the right edge.
std::vector<bool> inkMask(const QImage& img, QRect r) {
    std::map<QRgb, int> freq;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++freq[img.pixel(x, y)];
    // The rectangle must hold at least one pixel, or there is no entry to take. The background is
    // also found by count and not by a fixed colour, so a cell reads the same on white, on a
    // highlight or in a selection.
    const QRgb back =
        std::max_element(freq.begin(), freq.end(), [](auto a, auto b) { return a.second < b.second; })->first;
    std::vector<bool> mask;
    // Pixels are stored row by row, so two masks can be compared directly when their rectangles
    // have the same size.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            mask.push_back(img.pixel(x, y) != back && (img.pixel(x, y) & 0xFFFFFF) != 0xC0C0C0);
    return mask;
}

// Every character is drawn at the x of its own cell, whatever the font's advance: the ink inside the
// cell of the n-th character of a line is exactly the ink of the same character drawn alone at cell 0,
// on plain lines, after Czech letters and tabs, and across highlight and selection edges, at the
// 96-DPI size and at twice that. (The caron of "ť" reaches into the next cell, so a blank follows it.)
TEST_F(HighlightTest, EveryGlyphSitsOnItsOwnCell) {
    const std::vector<std::string> probes = {
        std::string(200, 'm'),
        "Sk\xc5\x99\xc3\xad\xc4\x8dilov\xc3\xa1 \xc5\xbelu\xc5\xa5 ou\xc4\x8dk\xc3\xbd\tk\xc5\xaf\xc5\x88 m",
        "mm ABC mmm abc mmmm",
    };
    edit.resize(1000, 700);
    for (int pixelSize : {13, 26}) {
        // Without antialiasing no pixel blends text with background, so a glyph gives the same
        // mask whatever colour lies behind it.
        SynEditSettings settings;
        settings.font = SynEditFontSettings{QStringLiteral("Courier New"), pixelSize, true,
                                            SynEditFontSettings::Quality::NonAntialiased};
        edit.applySettings(settings);
        // The cell width scales with the font: 13 * 8 / 13 = 8 pixels and 26 * 8 / 13 = 16.
        ASSERT_EQ(cellW(), pixelSize * 8 / 13);
        for (const std::string& line : probes) {
            // Row 0 is the probe, then one row per character of it, alone at cell 0.
            std::string text = line + "\r\n";
            std::vector<std::pair<std::int64_t, std::string>> chars;  // (cell, character)
            std::int64_t cell = 0;
            for (std::size_t b = 0; b < line.size();) {
                // glyphAt needs the current cell because a tab's width depends on where it starts.
                // Tabs and blanks are not recorded, but they still move the byte and cell
                // positions on.
                const editor::Glyph g = editor::glyphAt(line, b, cell);
                if (g.kind == editor::Glyph::Kind::Text && g.cp != ' ')
                    chars.emplace_back(cell, line.substr(b, g.bytes));
                b += static_cast<std::size_t>(g.bytes);
                cell += g.cells;
            }
            // Characters beyond the right side are not in the image and are dropped below. The
            // last whole cell is left out as well.
            const int visible = (edit.viewport()->width() - textLeft()) / cellW() - 1;
            std::erase_if(chars, [&](const auto& c) { return c.first >= visible; });
            std::map<std::string, int> rowOf;
            // Each different character gets one row, numbered from 1 in order of first appearance.
            // For the third probe m is row 1, A, B and C are 2 to 4, and a, b and c are 5 to 7.
            // The text grows only when emplace really inserted, which keeps row numbers and lines
            // in step.
            for (const auto& [at, ch] : chars)
                if (rowOf.emplace(ch, static_cast<int>(rowOf.size()) + 1).second) text += ch + "\r\n";
            // The reference rows are read from the same image as the probe, so the last one has to
            // begin inside the viewport.
            ASSERT_LT(static_cast<int>(rowOf.size()) * lineH(), edit.viewport()->height()) << line;
            setText(text);
            edit.SetHighlightSearch("abc", 0);
            // Columns 5 to 12 are cells 4 to 10. In the third probe the selection begins inside
            // the highlighted ABC and ends right where the highlighted "abc" starts at cell 11.
            // The reference rows hold one character each, so neither marking touches them.
            edit.editor().setSelection(Pos{1, 5}, Pos{1, 12}, SelMode::Normal);  // edges inside the line
            edit.viewport()->update();
            QApplication::processEvents();
            const QImage img = grab();
            for (const auto& [at, ch] : chars) {
                const auto alone = inkMask(img, cells(rowOf[ch], 0));
                EXPECT_EQ(inkMask(img, cells(0, static_cast<int>(at))), alone)
                    << "size " << pixelSize << ", cell " << at << " of " << line;
                // Two empty masks would also be equal, so the reference must contain some ink for
                // the comparison to mean anything.
                EXPECT_NE(std::count(alone.begin(), alone.end(), true), 0) << ch;
            }
        }
    }
}

// A combining mark is drawn over its base's cell and leaves the next cell alone: c with a combining
// caron looks exactly like the letter č, and e with an acute like é.
TEST_F(HighlightTest, CombiningMarksSitOnTheirBase) {
    // Both lines take four cells, although the first has six code points and the second four.
    // Cells 1 and 3 hold the plain letters after each accent, where a misplaced mark would show as
    // extra ink.
    setText("c\u030Cxe\u0301y\r\n\u010Dx\u00E9y\r\n");
    const QImage img = grab();
    for (int cell = 0; cell < 4; ++cell) {
        EXPECT_EQ(inkMask(img, cells(0, cell)), inkMask(img, cells(1, cell))) << cell;
        EXPECT_GT(countDark(img, cells(0, cell)), 0) << cell;
    }
}

}  // namespace
}  // namespace zelkon::view::testing
