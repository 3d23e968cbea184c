// Gutter widths and drawing: column widths by line count, change bars, the separator, the fold column.
#include <QJsonArray>
#include <QJsonObject>
#include <string>

#include "editor/view/synedit_settings.h"
#include "view_fixture.h"

namespace zelkon::view::testing {
namespace {

std::string lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

class GutterTest : public ViewTest {};

TEST_F(GutterTest, WidthsFollowTheLineCount) {
    ASSERT_EQ(cellW(), 8) << "expected the 8-pixel cell of the fixed font at 96 DPI";
    struct Case {
        int lines, numbers, total;
    } cases[] = {{0, 17, 57}, {1, 17, 57}, {99, 17, 57}, {100, 25, 65}, {999, 25, 65}, {1000, 33, 73}};
    for (const Case& c : cases) {
        setText(lines(c.lines));
        ASSERT_EQ(edit.editor().lineCount(), c.lines);
        EXPECT_EQ(edit.gutter().columnWidth(1), c.numbers) << c.lines << " lines";
        EXPECT_EQ(edit.gutter().width(), c.total) << c.lines << " lines";
        EXPECT_EQ(edit.textArea().left(), c.total) << "text starts right after the gutter";
    }
    // Going back down shrinks it again.
    setText(lines(5));
    EXPECT_EQ(edit.gutter().width(), 57);
}

TEST_F(GutterTest, ColumnWidthsAndLayout) {
    setText(lines(3));
    const int expected[] = {24, 17, 4, 2, 10};
    int left = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(edit.gutter().columnLeft(i), left);
        EXPECT_EQ(edit.gutter().columnWidth(i), expected[i]) << "column " << i;
        left += expected[i];
    }
}

TEST_F(GutterTest, ChangeBarsSeparatorAndFace) {
    setText("a\r\nb\r\nc\r\n");
    markLines({editor::ChangeState::Changed, editor::ChangeState::Saved});
    const QImage img = grab();
    const QRgb face = edit.palette().color(QPalette::Button).rgb();
    const int barX = 24 + 17 + 1, mid = lineH() / 2;
    EXPECT_EQ(img.pixel(barX, mid) & 0xFFFFFF, 0xFCE900u) << "changed: golden yellow";
    EXPECT_EQ(img.pixel(barX, lineH() + mid) & 0xFFFFFF, 0x008000u) << "saved: green";
    EXPECT_EQ(img.pixel(barX, 2 * lineH() + mid) & 0xFFFFFF, face & 0xFFFFFF) << "unchanged: no bar";
    // The bar fills its 4 pixels over the line's full height.
    EXPECT_EQ(countPixels(img, QRect(41, 0, 4, lineH()), 0xFCE900), 4 * lineH());
    // Separator: white, its rightmost column gray, down the whole height, also below the last line.
    for (int y : {0, mid, 10 * lineH()}) {
        EXPECT_EQ(img.pixel(45, y) & 0xFFFFFF, 0xFFFFFFu) << y;
        EXPECT_EQ(img.pixel(46, y) & 0xFFFFFF, 0x808080u) << y;
    }
    // Marks and fold columns are blank face colour.
    EXPECT_EQ(countPixels(img, QRect(0, 0, 24, 3 * lineH()), face), 24 * 3 * lineH());
    EXPECT_EQ(countPixels(img, QRect(47, 0, 10, 3 * lineH()), face), 10 * 3 * lineH());
}

TEST_F(GutterTest, BarColoursFromTheDescription) {
    const QJsonArray parts{
        QJsonObject{{"Class", "TSynGutterMarks"}},
        QJsonObject{{"Class", "TSynGutterChanges"}, {"ModifiedColor", "clRed"}, {"SavedColor", 0xFF0000}}};
    edit.applySettings(readSynEditSettings(QJsonObject{{"Gutter", QJsonObject{{"Parts", parts}}}}));
    setText("a\r\nb\r\n");
    markLines({editor::ChangeState::Changed, editor::ChangeState::Saved});
    const QImage img = grab();
    EXPECT_EQ(img.pixel(42, 2) & 0xFFFFFF, 0xFF0000u) << "red";
    EXPECT_EQ(img.pixel(42, lineH() + 2) & 0xFFFFFF, 0x0000FFu) << "blue";
}

TEST_F(GutterTest, LineNumbersRightAlignedWithOnePixelSpare) {
    setText(lines(12));
    const QImage img = grab();
    // Row 0 shows "1": only the right-hand cell has ink, and the spare pixel column stays clear.
    EXPECT_EQ(countDark(img, QRect(24, 0, 8, lineH())), 0);
    EXPECT_GT(countDark(img, QRect(32, 0, 8, lineH())), 0);
    EXPECT_EQ(countDark(img, QRect(40, 0, 1, 12 * lineH())), 0);
    // Row 11 shows "12": both cells have ink.
    EXPECT_GT(countDark(img, QRect(24, 11 * lineH(), 8, lineH())), 0);
    // Nothing below the last line.
    EXPECT_EQ(countDark(img, QRect(24, 12 * lineH(), 17, 3 * lineH())), 0);
}

}  // namespace
}  // namespace zelkon::view::testing
