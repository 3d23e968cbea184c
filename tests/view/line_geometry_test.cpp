// Measuring displayed lines must give exactly what measuring from the line's start gives.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "editor/core/columns.h"
#include "editor/core/editor.h"
#include "editor/view/line_geometry.h"

namespace zelkon::view {
namespace {

// A long line mixing ASCII, tabs, two-byte letters, wide and combining characters and invalid bytes, so
// that marks fall next to every kind of character.
std::string mixedLine(std::size_t size) {
    const std::string pieces[] = {"abc",       "\t",   "\xc5\xbe",           "\xe4\xb8\xad",
                                  "e\xcc\x81", "\xff", std::string(1, '\0'), "  x"};
    std::mt19937 rng(7);
    std::string s;
    while (s.size() < size) s += pieces[rng() % std::size(pieces)];
    return s;
}

TEST(LineGeometry, HeldBlanksContinueAfterTheText) {
    const std::string text = "ab";
    LineGeometry geo;
    const DisplayLine l{3, text, " \t "};
    // a b ' ' then the tab to cell 8, then ' ' at cell 8, then virtual cells.
    const std::int64_t cellOf[] = {0, 1, 2, 3, 8, 9, 10};
    for (std::int64_t b = 0; b < 7; ++b) EXPECT_EQ(geo.cellOfByte(l, b), cellOf[b]) << b;
    EXPECT_EQ(geo.byteOfCell(l, 5), 3) << "inside the tab: its start";
    EXPECT_EQ(geo.byteOfCell(l, 8), 4);
    EXPECT_EQ(geo.byteOfCell(l, 12), 8) << "virtual cells past the held blanks";
}

// A long line shown from an editor is measured with the editor's marks, which follow its edits: typing
// and deleting at the end and in the middle, then every kind of query, as a plain walk gives.
TEST(LineGeometry, EditorLinesAreMeasuredWithTheEditorsMarksAcrossEdits) {
    editor::Editor ed;
    ed.setText(mixedLine(3 * LineGeometry::kLongLineBytes) + "\nshort\n");
    LineGeometry geo;
    geo.setSource(&ed);
    std::mt19937 rng(3);
    for (int step = 0; step < 60; ++step) {
        const auto len = static_cast<std::int64_t>(ed.lineText(1).size());
        const std::int64_t col = step % 3 == 2 ? 1 + static_cast<std::int64_t>(rng() % len) : len + 1;
        ed.setCaret(editor::Pos{1, col});
        if (step % 2)
            ed.typeText(step % 4 == 1 ? "\t" : "\xc5\xbe");
        else
            ed.execute(editor::Command::ecDeleteLastChar);
        const std::string_view text = ed.lineText(1);
        const DisplayLine l{1, text, {}};
        const auto size = static_cast<std::int64_t>(text.size());
        const std::int64_t cells = editor::lineCells(text);
        ASSERT_EQ(geo.textCells(l), cells) << step;
        for (const std::int64_t b :
             {size, size - 1, size + 3, col - 1, static_cast<std::int64_t>(rng() % size)})
            ASSERT_EQ(geo.cellOfByte(l, b), editor::cellOfByte(text, b)) << step << " byte " << b;
        for (const std::int64_t c : {cells, cells - 2, static_cast<std::int64_t>(rng() % cells)}) {
            ASSERT_EQ(geo.byteOfCell(l, c), editor::byteOfCell(text, c)) << step << " cell " << c;
            auto [b, bc] = geo.boundaryBefore(l, c);
            ASSERT_LE(bc, c);
            ASSERT_EQ(editor::cellOfByte(text, b), bc) << "a boundary is a real character start";
        }
    }
}

}  // namespace
}  // namespace zelkon::view
