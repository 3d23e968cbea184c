// The editor text notation of the tests: each selection shape read into an editor and written back.
#include <gtest/gtest.h>

#include "editor_notation.h"

namespace zelkon::editor::test {
namespace {

// Checks the text notation in both directions: load turns a string into text, caret and selection,
// and render must give the same string back. The first test also compares the positions, the
// selected text and the shape with expected values, so that two matching mistakes in load and
// render cannot cancel out. The second starts from notation, presses keys and compares only the
// rendered result.
struct NotationCase {
    const char* notation;
    SelMode shape;
    Pos anchor, caret;
    const char* selected;  // the editor's selected text
};

// googletest finds this by argument-dependent lookup, so it stays in the namespace of
// NotationCase; without it a failing case prints as raw bytes.
void PrintTo(const NotationCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.notation);
}

class Notation : public ::testing::TestWithParam<NotationCase> {};

TEST_P(Notation, RoundTripsThroughTheEditor) {
    const NotationCase& c = GetParam();
    Editor e;
    load(e, c.notation);
    EXPECT_EQ(e.anchor(), c.anchor);
    EXPECT_EQ(e.caret(), c.caret);
    EXPECT_EQ(e.selectedText(), c.selected);
    // A bare caret such as "ab|c" has no selection, so its shape goes unchecked.
    if (e.hasSelection()) {
        EXPECT_EQ(e.selectionShape(), c.shape);
    }
    EXPECT_EQ(render(e), c.notation);
}

// Each ~ is a column past the line end that adds nothing to the selected text: columns 4 to 6 of
// "ab" and "cd" give only the line break.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Notation,
    ::testing::Values(NotationCase{"ab|c", SelMode::Normal, {1, 3}, {1, 3}, ""},
                      NotationCase{"a[bc\nde]|f", SelMode::Normal, {1, 2}, {2, 3}, "bc\r\nde"},
                      NotationCase{"a[|bc\nde]f", SelMode::Normal, {2, 3}, {1, 2}, "bc\r\nde"},
                      NotationCase{"ab~[|\ncd~~]", SelMode::Normal, {2, 5}, {1, 4}, "\r\ncd"},
                      NotationCase{"column:a[bc\nde]|f", SelMode::Column, {1, 2}, {2, 3}, "b\r\ne"},
                      NotationCase{"column:a[|bc\ndef]", SelMode::Column, {2, 4}, {1, 2}, "bc\r\nef"},
                      NotationCase{"column:ab~[\ncd~~~]|", SelMode::Column, {1, 4}, {2, 6}, "\r\n"},
                      NotationCase{
                          "line:one\nt[wo\nthr]|ee\nfour", SelMode::Line, {2, 2}, {3, 4}, "two\r\nthree\r\n"},
                      NotationCase{"line:[|one\ntwo]", SelMode::Line, {2, 4}, {1, 1}, "one\r\ntwo\r\n"}));

TEST(Notation, CommandsShowTheShapeTheyMade) {
    struct Case {
        const char* start;
        const char* keys;
        const char* expected;
    } cases[] = {
        {"a|bcd\nefgh", "{ecColSelRight}{ecColSelDown}", "column:a[bcd\nef]|gh"},
        {"a|bcd\nefgh", "{ecColumnSelect}{ecSelRight}{ecSelRight}", "column:a[bc]|d\nefgh"},
        {"one\nt|wo\nthree", "{ecLineSelect}{ecSelDown}", "line:one\nt[wo\nt]|hree"},
        {"a|bc", "{ecSelRight}", "a[b]|c"},
        {"column:a[bc\nde]|f", "{ecRight}", "abc\ndef|"},
    };
    for (const auto& c : cases) {
        Editor e;
        load(e, c.start);
        press(e, c.keys);
        EXPECT_EQ(render(e), c.expected) << c.start << " " << c.keys;
    }
}

}  // namespace
}  // namespace zelkon::editor::test
