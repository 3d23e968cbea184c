// Key commands and typing: {start, keys} -> result, each edit also undone and redone in full.
#include <gtest/gtest.h>

#include "all_or_nothing.h"
#include "editor_notation.h"

namespace zelkon::editor::test {
namespace {

struct Case {
    const char* name;
    const char* start;
    const char* keys;
    const char* expected;
};

class Commands : public ::testing::TestWithParam<Case> {};

TEST_P(Commands, ProduceTextCaretAndSelection) {
    const Case& c = GetParam();
    Editor e;
    e.setViewSize(20, 80);
    load(e, c.start);
    const DocState original = docState(e);
    press(e, c.keys);
    EXPECT_EQ(render(e), c.expected);
    expectRoundTrip(e, original, c.name);
}

// Each key of the case in turn runs with its first, second, third ... allocation failing: a key that fails
// leaves the editor as the keys before it left it.
TEST_P(Commands, AreAllOrNothingWhenMemoryRunsOut) {
    ZELKON_REQUIRE_ALLOCATION_HOOK();
    const Case& c = GetParam();
    const std::vector<std::string> keys = splitKeys(c.keys);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const auto before = [&](Editor& e) {
            e.setViewSize(20, 80);
            load(e, c.start);
            for (std::size_t j = 0; j < k; ++j) press(e, keys[j]);
        };
        const auto key = [&](Editor& e) { press(e, keys[k]); };
        expectAllOrNothing(before, key, std::string(c.name) + " " + keys[k]);
    }
}

const Case kCases[] = {
    // Typing and overwrite.
    {"type", "ab|c", "x", "abx|c"},
    {"type_czech", "|", "čř", "čř|"},
    {"type_beyond_end_fills", "abcde~~~~~~~~~~~~~~|", "x", "abcde              x|"},
    {"type_replaces_selection", "a[bc]|d", "x", "ax|d"},
    {"overwrite", "a|bc", "{ecToggleMode}xy", "axy|"},
    {"overwrite_multibyte", "a|čd", "{ecToggleMode}x", "ax|d"},
    {"overwrite_at_end_appends", "ab|", "{ecToggleMode}x", "abx|"},
    {"overwrite_selection_only_replaces_it", "[a]|bc", "{ecToggleMode}x", "x|bc"},
    {"overwrite_held_blank", "ab|", "   {ecLeft}{ecLeft}{ecToggleMode}x", "ab x|."},
    // Trailing blanks held apart.
    {"blanks_at_end_held", "abc|", "   ", "abc...|"},
    {"blanks_dropped_on_leaving", "abc|\nx", "  {ecDown}", "abc\nx~~~~|"},
    {"blanks_then_text_become_inner", "abc|", "  x", "abc  x|"},
    {"blank_typed_trims_stored_blanks", "ab  |", " ", "ab...|"},
    {"non_blank_keeps_stored_blanks", "|ab  ", "x", "x|ab  "},
    {"blank_in_middle_of_blank_ended_line", "a|b  ", " ", "a |b.."},
    // Delete.
    {"delete", "a|bc", "{ecDeleteChar}", "a|c"},
    {"delete_multibyte", "a|čd", "{ecDeleteChar}", "a|d"},
    {"delete_joins", "ab|\ncd", "{ecDeleteChar}", "ab|cd"},
    {"delete_beyond_end_fills", "abcde~~~~|\nxyz", "{ecDeleteChar}", "abcde    |xyz"},
    {"delete_at_end_of_last_line", "ab|", "{ecDeleteChar}", "ab|"},
    {"delete_selection", "a[bc\nd]|e", "{ecDeleteChar}", "a|e"},
    {"delete_trims_new_end", "ab |c", "{ecDeleteChar}", "ab.|"},
    // Backspace.
    {"backspace", "ab|c", "{ecDeleteLastChar}", "a|c"},
    {"backspace_multibyte", "ač|", "{ecDeleteLastChar}", "a|"},
    {"backspace_beyond_end_moves", "ab~~|", "{ecDeleteLastChar}", "ab~|"},
    {"backspace_joins", "ab\n|cd", "{ecDeleteLastChar}", "ab|cd"},
    {"backspace_at_start_of_text", "|ab", "{ecDeleteLastChar}", "|ab"},
    {"backspace_selection", "a[bc]|d", "{ecDeleteLastChar}", "a|d"},
    {"backspace_held_blank", "ab|", "  {ecDeleteLastChar}", "ab.|"},
    // Word deletion.
    {"delete_last_word", "foo bar|", "{ecDeleteLastWord}", "foo.|"},
    {"delete_last_word_break_run", "foo-bar|", "{ecDeleteLastWord}", "foo-|"},
    {"delete_last_word_at_col1_joins", "ab\n|cd", "{ecDeleteLastWord}", "ab|cd"},
    {"delete_word_inside", "f|oo bar", "{ecDeleteWord}", "f| bar"},
    {"delete_word_at_start", "|foo bar", "{ecDeleteWord}", "|bar"},
    {"delete_word_at_end", "foo| bar", "{ecDeleteWord}", "foo|bar"},
    {"delete_word_break_run", "|--x", "{ecDeleteWord}", "|x"},
    {"delete_word_beyond_end", "ab~~|\nxy", "{ecDeleteWord}", "ab  |xy"},
    // Lines.
    {"delete_line", "a\nb|c\nd", "{ecDeleteLine}", "a\n|d"},
    {"delete_last_line_empties", "a\nb|c", "{ecDeleteLine}", "a\n|"},
    {"delete_eol", "ab|cd", "{ecDeleteEOL}", "ab|"},
    {"enter_splits", "ab|cd", "{ecLineBreak}", "ab\n|cd"},
    {"enter_auto_indent", "  ab|cd", "{ecLineBreak}", "  ab\n  |cd"},
    {"enter_indent_held_on_empty_line", "    abc|", "{ecLineBreak}", "    abc\n....|"},
    {"enter_then_up_leaves_line_empty", "    abc|", "{ecLineBreak}{ecUp}", "    |abc\n"},
    {"enter_beyond_end", "ab~~|", "{ecLineBreak}", "ab\n|"},
    {"enter_replaces_selection", "a[b]|c", "{ecLineBreak}", "a\n|c"},
    {"enter_on_empty_line_indents_from_above", "  x\n|", "{ecLineBreak}", "  x\n\n..|"},
    {"enter_at_start_new_line_has_text", "  x\n|ab", "{ecLineBreak}", "  x\n\n|ab"},
    {"insert_line_keeps_caret", "ab|cd", "{ecInsertLine}", "ab|\ncd"},
    // Tab.
    {"smart_tab_4_4_3_5", "    foo bar\n|", "{ecTab}{ecTab}{ecTab}{ecTab}", "    foo bar\n................|"},
    {"tab_to_stop", "ab|cd", "{ecTab}", "ab      |cd"},
    {"tab_replaces_selection", "[ab]|", "{ecTab}", "........|"},
    {"shift_tab_nothing", "a|b", "{ecShiftTab}", "a|b"},
    // Block indent.
    {"indent_caret_line", " a|b", "{ecBlockIndent}", "   a|b"},
    {"indent_selection_lines", "[a\n b\n]|c", "{ecBlockIndent}", "  [a\n   b\n]|c"},
    {"unindent", "   a|b", "{ecBlockUnindent}", " a|b"},
    {"unindent_one_space", " a|b", "{ecBlockUnindent}", "a|b"},
    {"indent_empty_line", "|", "{ecBlockIndent}", "  |"},
};

INSTANTIATE_TEST_SUITE_P(Editing, Commands, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

const Case kMoves[] = {
    {"right", "a|b", "{ecRight}", "ab|"},
    {"right_beyond_end", "ab|", "{ecRight}{ecRight}", "ab~~|"},
    {"right_over_multibyte", "|čx", "{ecRight}", "č|x"},
    {"left_over_multibyte", "č|x", "{ecLeft}", "|čx"},
    {"left_at_col1_stays", "|ab", "{ecLeft}", "|ab"},
    {"down_keeps_column", "abc|\nx", "{ecDown}", "abc\nx~~|"},
    {"down_by_display_column", "čč|\nabc", "{ecDown}", "čč\nab|c"},
    {"up_at_top_stays", "a|b", "{ecUp}", "a|b"},
    {"home", "    ab|c", "{ecLineStart}", "|    abc"},
    {"home_twice", "    ab|c", "{ecLineStart}{ecLineStart}", "    |abc"},
    {"home_blank_line_auto_indent", "   x\n|", "{ecLineStart}", "   x\n~~~|"},
    {"end", "|abc", "{ecLineEnd}", "abc|"},
    {"word_left", "foo bar|", "{ecWordLeft}", "foo |bar"},
    {"word_left_break_run", "foo--|", "{ecWordLeft}", "foo|--"},
    {"word_left_crosses_line", "ab\n|cd", "{ecWordLeft}", "ab|\ncd"},
    {"word_right", "|foo bar", "{ecWordRight}", "foo |bar"},
    {"word_right_crosses_line", "foo|\n  bar", "{ecWordRight}", "foo\n  |bar"},
    {"word_right_czech_word", "|žluťoučký kůň", "{ecWordRight}", "žluťoučký |kůň"},
    {"sel_right", "a|bc", "{ecSelRight}", "a[b]|c"},
    {"sel_left_twice", "abc|", "{ecSelLeft}{ecSelLeft}", "a[|bc]"},
    {"move_drops_selection", "a[b]|c", "{ecRight}", "abc|"},
    {"select_all", "a|b\ncd", "{ecSelectAll}", "[ab\ncd]|"},
    {"editor_top_bottom", "ab\nc|d", "{ecEditorTop}", "|ab\ncd"},
    {"editor_bottom", "a|b\ncd", "{ecEditorBottom}", "ab\ncd|"},
    {"sel_editor_bottom", "a|b\ncd", "{ecSelEditorBottom}", "a[b\ncd]|"},
    {"match_bracket", "|(a(b))", "{ecMatchBracket}", "(a(b)|)"},
    {"match_bracket_across_lines", "x|{a\n}b", "{ecMatchBracket}", "x{a\n|}b"},
    {"match_bracket_left_of_caret_only_highlight", "(|a)", "{ecMatchBracket}", "(|a)"},
    {"match_bracket_backward", "(a|))", "{ecMatchBracket}", "|(a))"},
    {"match_quote", "|'ab'", "{ecMatchBracket}", "'ab|'"},
    {"fold_and_markup_do_nothing", "a|b", "{EcFoldLevel1}{EcFoldCurrent}{EcToggleMarkupWord}", "a|b"},
};

INSTANTIATE_TEST_SUITE_P(Moves, Commands, ::testing::ValuesIn(kMoves),
                         [](const auto& info) { return std::string(info.param.name); });

// Smart tab and auto indent look upward as far as it takes, over any run of empty lines.
TEST(FarAbove, SmartTabAndAutoIndentFindTextBeyondLongEmptyRuns) {
    Editor e;
    e.setText("    foo bar\n" + std::string(250000, '\n'));
    e.setCaret(Pos{e.lineCount(), 1});
    e.execute(Command::ecTab);
    EXPECT_EQ(e.caret().col, 5);
    e.setCaret(Pos{e.lineCount() - 1, 1});
    e.execute(Command::ecLineBreak);
    EXPECT_EQ(e.caret().col, 5);
    e.setCaret(Pos{e.lineCount() - 5, 1});
    e.execute(Command::ecLineStart);  // Home on an empty line: where auto indent would put the caret
    EXPECT_EQ(e.caret().col, 5);
}

// An edit that leaves the caret where it stands starts line moves afresh too (a table row cannot show it:
// its round trip through undo ends where the edit left the caret).
TEST(LineMoves, StartAfreshAfterAnEditInBetween) {
    Editor e;
    load(e, "abcde|fgh\na\tb\nabcdefgh");
    press(e, "{ecDown}{ecDeleteChar}{ecDown}");
    EXPECT_EQ(render(e), "abcdefgh\nab\na|bcdefgh");
}

// Every command that works with a column counts display cells, never bytes: lines with Czech letters (two
// bytes, one cell), tabs (to the next multiple of 8), wide characters (three bytes, two cells), combining
// marks (no cell of their own) and invalid bytes (a two-cell box).
const Case kColumns[] = {
    {"tab_after_czech_label", "Název:|", "{ecTab}Jan", "Název:  Jan|"},
    {"tab_after_czech_letters", "čč|", "{ecTab}X", "čč      X|"},
    {"tab_after_loaded_tab", "\tab|", "{ecTab}X", "\tab      X|"},
    {"tab_after_wide_character", "中|", "{ecTab}X", "中      X|"},
    {"tab_after_combining_mark", "c\u030C|", "{ecTab}X", "c\u030C       X|"},
    {"tab_after_invalid_byte", "\xff|", "{ecTab}X", "\xff      X|"},
    {"smart_tab_over_czech_line", "žluť kůň\n~~|", "{ecTab}", "žluť kůň\n.....|"},
    {"smart_tab_over_tabbed_line", "\tčau x\n~~~~~~~~~|", "{ecTab}", "\tčau x\n............|"},
    {"auto_indent_of_tab", "\tx|", "{ecLineBreak}", "\tx\n........|"},
    {"auto_indent_from_tabbed_line_above", "\t x\n|", "{ecLineBreak}", "\t x\n\n.........|"},
    {"home_on_tab_blank_line", "\tx\n|\t", "{ecLineStart}", "\tx\n\t|"},
    {"down_from_after_tab", "\tab|\nxxxxxxxxxxxx", "{ecDown}", "\tab\nxxxxxxxxxx|xx"},
    {"up_onto_wide_characters", "中文x\nab~~|", "{ecUp}", "中文|x\nab"},
    {"down_from_combining_mark", "c\u030Cx|\nabc", "{ecDown}", "c\u030Cx\nab|c"},
    {"down_from_invalid_byte", "\xffx|\nabcd", "{ecDown}", "\xffx\nabc|d"},
    {"page_down_keeps_display_column", "čč|\nabcd", "{ecPageDown}", "čč\nab|cd"},
    {"type_beyond_czech_line", "čč~~|", "x", "čč  x|"},
    {"delete_beyond_czech_line_fills", "čč~~|\nx", "{ecDeleteChar}", "čč  |x"},
    {"column_delete_over_czech", "column:č[ab\nxy]|z", "{ecDeleteChar}", "čb\nx|z"},
    {"column_delete_over_tab", "column:\t[ab\nxxxxxxxxy]|z", "{ecDeleteChar}", "\tb\nxxxxxxxx|z"},
    {"column_select_down_from_czech", "čč|\nabcd", "{ecColSelDown}", "column:čč[\nab]|cd"},
    // A base and its combining marks are one character: no caret between them, deleted as a whole.
    {"caret_never_between_base_and_mark", "c|\u030Cx", "", "|c\u030Cx"},
    {"right_over_base_and_mark", "|c\u030Cx", "{ecRight}", "c\u030C|x"},
    {"left_over_base_and_marks", "c\u030C\u0301|x", "{ecLeft}", "|c\u030C\u0301x"},
    {"delete_base_and_marks", "a|c\u030C\u0301x", "{ecDeleteChar}", "a|x"},
    {"backspace_base_and_mark", "ac\u030C|x", "{ecDeleteLastChar}", "a|x"},
    {"column_select_past_base_and_mark", "c\u030C|x\nabc", "{ecColSelDown}", "column:c\u030C[x\na]|bc"},
    {"column_indent_over_czech", "column:č[ab\nxy]|z", "{ecBlockIndent}", "column:č[  ab\nx ]| yz"},
    // Line moves keep the caret's display cell across lines where a tab, a wide character or a base with
    // its mark covers it (the caret stands at that character's start there), and beyond line ends.
    {"down_over_tab_keeps_cell", "abcde|fgh\na\tb\nabcdefgh", "{ecDown}{ecDown}",
     "abcdefgh\na\tb\nabcde|fgh"},
    {"down_onto_tab_stands_at_its_start", "abcde|fgh\na\tb", "{ecDown}", "abcdefgh\na|\tb"},
    {"down_up_over_tab_returns", "abcde|fgh\na\tb", "{ecDown}{ecUp}", "abcde|fgh\na\tb"},
    {"down_over_wide_keeps_cell", "abc|defgh\n漢字ab\nabcdefgh", "{ecDown}{ecDown}",
     "abcdefgh\n漢字ab\nabc|defgh"},
    {"up_over_mark_and_tab_keeps_cell", "abcdefgh\nc\u030C\tx\nabcdef|gh", "{ecUp}{ecUp}",
     "abcdef|gh\nc\u030C\tx\nabcdefgh"},
    {"down_past_short_line_end", "abcdef|gh\nab\nabcdefgh", "{ecDown}", "abcdefgh\nab~~~~|\nabcdefgh"},
    {"page_down_over_tab_keeps_cell", "abcde|fgh\n\tb\nabcdefgh", "{ecDown}{ecPageDown}",
     "abcdefgh\n\tb\nabcde|fgh"},
    {"sel_down_over_tab_keeps_cell", "abcde|fgh\na\tb\nabcdefgh", "{ecSelDown}{ecSelDown}",
     "abcde[fgh\na\tb\nabcde]|fgh"},
    {"column_select_over_tab_keeps_cell", "abcde|fgh\na\tb\nabcdefgh", "{ecColSelDown}{ecColSelDown}",
     "column:abcde[fgh\na\tb\nabcde]|fgh"},
    {"column_select_up_over_wide", "abcdefgh\n漢字ab\nabc|defgh", "{ecColSelUp}{ecColSelUp}{ecColSelRight}",
     "column:abcd[|efgh\n漢字ab\nabc]defgh"},
    // Any other move in between starts line moves afresh from where the caret then stands.
    {"other_move_forgets_kept_cell", "abcde|fgh\na\tb\nabcdefgh", "{ecDown}{ecRight}{ecLeft}{ecDown}",
     "abcdefgh\na\tb\na|bcdefgh"},
    // Ctrl+U on a column block whose left edge lies inside the text: the lines lose their indentation.
    {"column_unindent_inside_text", "column:    a[bcd\n    čřžý\n    ABC]|D", "{ecBlockUnindent}",
     "column:  a[bcd\n  čřžý\n  ABC]|D"},
    {"column_unindent_leading_tab", "column:\tab[c\n\tx]|y", "{ecBlockUnindent}", "column:ab[c\nx]|y"},
};

INSTANTIATE_TEST_SUITE_P(Columns, Commands, ::testing::ValuesIn(kColumns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkon::editor::test
