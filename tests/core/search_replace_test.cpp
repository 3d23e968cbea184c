// The search highlight and replace-all as the editor runs them: text, count, selection, undo, change bars.
#include <gtest/gtest.h>

#include <string>

#include "editor/core/editor.h"

using namespace zelkon::editor;

namespace {

// These tests run replace-all and the search highlight through a real Editor and compare the text,
// occurrence count, selection and per-line change states with expected values. The two helpers
// turn the document and its line states into plain strings, so a whole-document snapshot before an
// edit can be compared with one after undo or redo. Replace-all cases load a text, replace once,
// then step through the undo history. Highlight cases set a search text that the editor keeps and
// then query ranges of lines, so their results depend on the current text at each call.
std::string lines(const Editor& e) {
    std::string out;
    for (std::int64_t n = 1; n <= e.lineCount(); ++n) {
        if (n > 1) out += '\n';
        out += e.lineText(n);
    }
    return out;
}

// Gives one character per line by using the state's numeric value as an index into "-CS": 0 is
// '-', 1 is 'C', 2 is 'S'. A reordering of the state values would break every expectation built on
// it. Line indexes start at 0 here, while lineText counts from 1.
std::string states(const Editor& e) {
    std::string out;
    for (std::int64_t i = 0; i < e.lineCount(); ++i) out += "-CS"[static_cast<int>(e.lines().state(i))];
    return out;
}

struct ReplaceCase {
    const char* doc;
    const char* search;
    const char* replace;
    const char* after;
    int count;
    // Both positions refer to the text after the replacement, with 1-based byte columns and an
    // exclusive end. "banana" with "a" replaced by "aa" becomes "baanaanaa", whose last "aa" runs
    // from column 8 to column 10.
    Pos anchor;  // selection of the last replacement; anchor == caret when it is empty
    Pos caret;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << "'" << c.doc << "' '" << c.search << "' -> '" << c.replace << "'";
}

class ReplaceAll : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAll, ReplacesEveryOccurrenceAsOneUndoStep) {
    const ReplaceCase& c = GetParam();
    Editor e;
    e.setText(c.doc);
    // Read back from the editor rather than taken from c.doc, so undo is compared with what the
    // editor actually held after loading.
    const std::string before = lines(e);
    const std::string statesBefore = states(e);

    EXPECT_EQ(e.searchReplaceEx(c.search, c.replace, ssoReplaceAll, Pos{1, 1}), c.count);
    EXPECT_EQ(lines(e), c.after);
    EXPECT_EQ(e.anchor(), c.anchor);
    EXPECT_EQ(e.caret(), c.caret);

    const std::string done = lines(e);
    const std::string statesDone = states(e);
    EXPECT_NE(statesDone.find('C'), std::string::npos) << "touched lines show as changed";
    ASSERT_TRUE(e.canUndo());
    e.undo();
    EXPECT_EQ(lines(e), before);
    EXPECT_EQ(states(e), statesBefore);
    // Loading the text leaves no undo step of its own, so a single undo must empty the history
    // even when several occurrences were replaced.
    EXPECT_FALSE(e.canUndo()) << "the whole replace-all is one step";
    e.redo();
    EXPECT_EQ(lines(e), done);
    EXPECT_EQ(states(e), statesDone);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAll,
    ::testing::Values(
        ReplaceCase{"Čaj a čaj", "č", "c", "caj a caj", 2, {1, 7}, {1, 8}},
        ReplaceCase{"banana", "a", "aa", "baanaanaa", 3, {1, 8}, {1, 10}},
        ReplaceCase{"xaxbx", "x", "", "ab", 3, {1, 3}, {1, 3}},
        ReplaceCase{"aaaa\naaa", "aa", "b", "bb\nba", 3, {2, 1}, {2, 2}},
        ReplaceCase{"a.b", ".", "-", "a-b", 1, {1, 2}, {1, 3}},
        ReplaceCase{"abc\nxAbCx", "abc", "ABC", "ABC\nxABCx", 2, {2, 2}, {2, 5}},
        ReplaceCase{"ŽLUŤOUČKÝ kůň\nžluťoučký", "žluťoučký", "zk", "zk kůň\nzk", 2, {2, 1}, {2, 3}},
        // Lower-case forms of another length: only the matched bytes change, never their neighbours.
        ReplaceCase{"aİxb ix", "ix", "y", "ayb y", 2, {1, 5}, {1, 6}},
        ReplaceCase{"\xE2\x84\xAA" "K|k", "k", "-", "--|-", 3, {1, 4}, {1, 5}},
        // Invalid bytes match only themselves and stay as they are.
        ReplaceCase{"\xFF" "a\xC4" "A\x82", "a", "b", "\xFF" "b\xC4" "b\x82", 2, {1, 4}, {1, 5}},
        ReplaceCase{"\xFF" "a\xFF", "\xFF", "", "a", 2, {1, 2}, {1, 2}},
        // The text is searched as it stands after each replacement: a replacement ending in an unfinished
        // character takes a stray byte after it into that character, and it is then no occurrence. (The
        // selection's end then falls inside that character and stands at its start, as the caret must.)
        ReplaceCase{"\x8D\x8D", "\x8D", "\xCB", "\xCB\x8D", 1, {1, 1}, {1, 1}},
        ReplaceCase{"x\x8D\x8D\x8D", "\x8D", "\xE2", "x\xE2\x8D\x8D", 1, {1, 2}, {1, 2}},
        ReplaceCase{"\x8D\x8D|\x8D", "\x8D", "\xCB", "\xCB\x8D|\xCB", 2, {1, 4}, {1, 5}},
        // A search text ending in half a character: exactly the bytes matched are replaced.
        ReplaceCase{"\n\xD5\x8D", "\r\xD5", "", "\x8D", 1, {1, 1}, {1, 1}},
        // Search texts and replacements holding line breaks.
        ReplaceCase{"ab\ncd\nab", "b\nC", "X", "aXd\nab", 1, {1, 2}, {1, 3}},
        ReplaceCase{"a\nb\nc", "\n", "", "abc", 2, {1, 3}, {1, 3}},
        ReplaceCase{"ab\nb", "b", "x\r\ny", "ax\ny\nx\ny", 2, {3, 1}, {4, 2}}));
// clang-format on

TEST(ReplaceAllNothing, LeavesDocumentCaretAndUndoAlone) {
    // Three ways to find nothing: an empty search text, a text that does not occur, and "ab"
    // followed by a line break, which fails because "ab" is the last line.
    for (const char* search : {"", "q", "ab\n"}) {
        Editor e;
        e.setText("xyz\nab");
        e.setSelection(Pos{1, 1}, Pos{1, 3}, SelMode::Normal);
        EXPECT_EQ(e.searchReplaceEx(search, "r", ssoReplaceAll, Pos{1, 1}), 0) << search;
        EXPECT_EQ(lines(e), "xyz\nab");
        EXPECT_EQ(e.anchor(), (Pos{1, 1}));
        EXPECT_EQ(e.caret(), (Pos{1, 3}));
        EXPECT_FALSE(e.canUndo()) << "no undo step for '" << search << "'";
        EXPECT_EQ(states(e), "--");
    }
    Editor empty;
    empty.clear();
    EXPECT_EQ(empty.searchReplaceEx("a", "b", ssoReplaceAll, Pos{1, 1}), 0);
    EXPECT_EQ(empty.lineCount(), 0);
    EXPECT_FALSE(empty.canUndo());
    empty.setHighlightSearch("a", 0);
    EXPECT_TRUE(empty.highlightMatches(1, 40).empty());
}

TEST(ReplaceAllScope, RunsFromTheStartPositionAndIgnoresTheSelection) {
    Editor e;
    e.setText("a a\na a");
    e.setSelection(Pos{2, 1}, Pos{2, 2}, SelMode::Normal);
    EXPECT_EQ(e.searchReplaceEx("a", "b", ssoReplaceAll, Pos{1, 2}), 3);
    EXPECT_EQ(lines(e), "a b\nb b");
    EXPECT_EQ(states(e), "CC");
}

TEST(ReplaceAllScope, OnlyTouchedLinesAreMarkedChanged) {
    Editor e;
    e.setText("one\ntwo\nthree\nfour");
    EXPECT_EQ(e.searchReplaceEx("O", "0", ssoReplaceAll, Pos{1, 1}), 3);
    EXPECT_EQ(lines(e), "0ne\ntw0\nthree\nf0ur");
    EXPECT_EQ(states(e), "CC-C");
}

TEST(ReplaceAllUndo, RestoresSavedStatesAndManyOccurrencesPerLine) {
    std::string longLine;
    for (int i = 0; i < 2000; ++i) longLine += "Ab\xC4\x8D";
    Editor e;
    e.setText(std::string("a-a\nXYZ\n") + longLine);
    ASSERT_EQ(e.searchReplaceEx("xyz", "XaYZ", ssoReplaceAll, Pos{1, 1}), 1);
    e.markSaved();
    ASSERT_EQ(states(e), "-S-");
    EXPECT_EQ(e.searchReplaceEx("A", "\xC4\x8C\xC4\x8C", ssoReplaceAll, Pos{1, 1}), 2003);
    EXPECT_EQ(states(e), "CCC");
    const std::string done = lines(e);
    e.undo();
    EXPECT_EQ(lines(e), "a-a\nXaYZ\n" + longLine);
    EXPECT_EQ(states(e), "-S-");
    e.redo();
    EXPECT_EQ(lines(e), done);
    e.undo();
    EXPECT_EQ(e.searchReplaceEx("b\xC4\x8C", "", ssoReplaceAll, Pos{3, 2}), 2000)
        << "from column 2 of line 3";
    EXPECT_EQ(e.lineText(3), std::string(2000, 'A'));
}

// One record keeps a run of lines: lines far apart, gaps of hundreds of bytes, occurrences whose length
// differs from the first one's (the Kelvin sign is three bytes, k one), lines in every change state.
TEST(ReplaceAllUndo, RestoresLinesFarApartWithOccurrencesOfMixedLengths) {
    const std::string kelvin = "\xE2\x84\xAA";
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        // In the first half of each block of 300 lines only multiples of 7 hold occurrences, which
        // leaves gaps between touched lines; in the second half every line holds some.
        if (i % 300 < 150 && i % 7 != 0) {
            text += "none here";
        } else {
            // Three occurrences per line, the first and last separated by up to 399 dashes. The
            // first alternates between one and three bytes.
            text +=
                (i % 2 ? kelvin : "k") + std::string(static_cast<std::size_t>(i % 400), '-') + "K" + kelvin;
        }
        text += "\n";
    }
    Editor e;
    e.setText(text);
    e.setCaret(Pos{1, 1});
    e.typeText("k");
    e.markSaved();
    e.setCaret(Pos{2, 1});
    e.typeText("k");
    const std::string before = lines(e);
    const std::string statesBefore = states(e);
    ASSERT_EQ(statesBefore.substr(0, 3), "SC-");
    const int count = e.searchReplaceEx("k", "Qq", ssoReplaceAll, Pos{1, 1});
    // The second halves of the blocks alone give 1500 lines with three occurrences each, 4500 in
    // all.
    EXPECT_GT(count, 4000);
    const std::string done = lines(e);
    const std::string statesDone = states(e);
    EXPECT_EQ(done.find('k'), std::string::npos);
    EXPECT_EQ(done.find(kelvin), std::string::npos);
    // The second round checks that undo and redo still work from a record that has already been
    // applied in both directions.
    for (int round = 0; round < 2; ++round) {
        e.undo();
        ASSERT_EQ(lines(e), before);
        ASSERT_EQ(states(e), statesBefore);
        e.redo();
        ASSERT_EQ(lines(e), done);
        ASSERT_EQ(states(e), statesDone);
    }
}

TEST(Highlight, FindsOccurrencesOnTheLinesAskedForOnly) {
    Editor e;
    e.setText("abc\nxABCx aBc\nab\nc\nabc");
    EXPECT_TRUE(e.highlightMatches(1, 5).empty()) << "nothing before a search text is set";
    e.setHighlightSearch("abc", 0);
    EXPECT_EQ(e.highlightMatches(2, 3), (std::vector<Match>{{{2, 2}, {2, 5}}, {{2, 7}, {2, 10}}}));
    EXPECT_EQ(e.highlightMatches(1, 5).size(), 4u);
    EXPECT_EQ(e.highlightMatches(2, 2, 6, 99), (std::vector<Match>{{{2, 7}, {2, 10}}}))
        << "columns on screen";
    e.setHighlightSearch("ab\nc", 0);
    EXPECT_EQ(e.highlightMatches(3, 4), (std::vector<Match>{{{3, 1}, {4, 2}}}));
    EXPECT_TRUE(e.highlightMatches(4, 5).empty())
        << "an occurrence must lie wholly inside the lines asked for";
}

TEST(Highlight, FoldsAsciiOnlyAndKeepsItsTextAcrossEdits) {
    Editor e;
    e.setText("Čaj a čaj");
    e.setHighlightSearch("č", 0);
    // Columns count bytes. The two-byte capital at column 1 is not matched, as it is outside
    // ASCII, and the lower-case letter starts at byte 8 and ends before 10.
    EXPECT_EQ(e.highlightMatches(1, 1), (std::vector<Match>{{{1, 8}, {1, 10}}}));

    // Replace-all folds beyond ASCII, so it replaces both letters where the highlight showed one.
    EXPECT_EQ(e.searchReplaceEx("č", "c", ssoReplaceAll, Pos{1, 1}), 2);
    EXPECT_EQ(e.highlightText(), "č");
    EXPECT_TRUE(e.highlightMatches(1, 1).empty());
    e.undo();
    EXPECT_EQ(e.highlightMatches(1, 1).size(), 1u) << "occurrences follow the text";

    e.setText("č\nČ\nč");
    EXPECT_EQ(e.highlightText(), "č");
    EXPECT_EQ(e.highlightMatches(1, 3).size(), 2u);
}

}  // namespace
