// Undo and redo: grouping, the step cap, change states through save and undo, held blanks, whole-text
// writes and the replace-all primitive.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "editor_notation.h"
#include "failing_allocation.h"

namespace zelkon::editor::test {
namespace {

using CS = ChangeState;

std::vector<CS> states(const Editor& e) {
    return docState(e).states;
}

TEST(Undo, TypingGroupsIntoOneStepUntilTheCaretMovesAway) {
    Editor e;
    load(e, "|\nx");
    press(e, "abc");
    EXPECT_EQ(render(e), "abc|\nx");
    press(e, "{ecDown}{ecUp}d");  // moved away and back: a new step
    EXPECT_EQ(render(e), "abcd|\nx");
    e.undo();
    EXPECT_EQ(render(e), "abc|\nx");
    e.undo();
    EXPECT_EQ(render(e), "|\nx");
    EXPECT_FALSE(e.canUndo());
    e.redo();
    EXPECT_EQ(render(e), "abc|\nx");
}

TEST(Undo, DifferentCommandsAreSeparateSteps) {
    Editor e;
    load(e, "|");
    press(e, "ab{ecDeleteLastChar}{ecDeleteLastChar}c");
    EXPECT_EQ(render(e), "c|");
    e.undo();
    EXPECT_EQ(render(e), "|");  // the two Backspaces were one group
    e.undo();
    EXPECT_EQ(render(e), "ab|");
    e.undo();
    EXPECT_EQ(render(e), "|");
}

// The merge rule holds for every command: the same command again where the previous one left the caret.
TEST(Undo, RepeatedCommandsAndPastesAtTheCaretAreOneStep) {
    Editor e;
    load(e, "x|y");
    press(e, "{ecTab}{ecTab}");
    EXPECT_EQ(render(e), "x               |y");
    e.undo();
    EXPECT_EQ(render(e), "x|y");
    e.paste("ab", SelMode::Normal);
    e.paste("ab", SelMode::Normal);
    EXPECT_EQ(render(e), "xabab|y");
    e.undo();
    EXPECT_EQ(render(e), "x|y");
    press(e, "{ecTab}{ecRight}{ecTab}");  // the caret moved in between: two steps
    e.undo();
    EXPECT_EQ(render(e), "x       y|");
    e.paste("1", SelMode::Normal);
    press(e, "{ecTab}");  // another command: a step of its own
    e.undo();
    EXPECT_EQ(render(e), "x       y1|");
}

TEST(Undo, RestoresSelectionBeforeTheStep) {
    Editor e;
    load(e, "a[bc]|d");
    press(e, "x");
    e.undo();
    EXPECT_EQ(render(e), "a[bc]|d");
}

TEST(Undo, SaveEndsTheGroupAndStatesFollowUndo) {
    Editor e;
    load(e, "one|\ntwo");
    press(e, "X");
    EXPECT_EQ(states(e), (std::vector<CS>{CS::Changed, CS::None}));
    e.markSaved();
    EXPECT_EQ(states(e), (std::vector<CS>{CS::Saved, CS::None}));
    press(e, "Y");  // same place and command, but the save ended the group
    EXPECT_EQ(states(e), (std::vector<CS>{CS::Changed, CS::None}));
    e.undo();
    EXPECT_EQ(render(e), "oneX|\ntwo");
    EXPECT_EQ(states(e), (std::vector<CS>{CS::Saved, CS::None}));  // green again
    e.undo();
    EXPECT_EQ(states(e), (std::vector<CS>{CS::None, CS::None}));
    e.redo();
    e.redo();
    EXPECT_EQ(states(e), (std::vector<CS>{CS::Changed, CS::None}));
}

TEST(Undo, InsertedLinesStartChangedAndSplitMarksBoth) {
    Editor e;
    load(e, "a|b\nc");
    e.markSaved();
    press(e, "{ecLineBreak}");
    EXPECT_EQ(states(e), (std::vector<CS>{CS::Changed, CS::Changed, CS::None}));
    press(e, "{ecDeleteLine}");  // removes the new line; the others keep their states
    EXPECT_EQ(states(e), (std::vector<CS>{CS::Changed, CS::None}));
    EXPECT_EQ(render(e), "a\n|c");
}

TEST(Undo, HistoryKeepsTheNewest1024Steps) {
    Editor e;
    load(e, "|");
    for (int i = 0; i < 1030; ++i) press(e, "x{ecLeft}");  // each character its own step
    int steps = 0;
    while (e.canUndo()) {
        e.undo();
        ++steps;
    }
    EXPECT_EQ(steps, 1024);
    EXPECT_EQ(e.lineText(1), std::string(6, 'x'));
    while (e.canRedo()) e.redo();
    EXPECT_EQ(e.lineText(1), std::string(1030, 'x'));
}

TEST(Undo, HeldBlanksDiscardIsUndoable) {
    Editor e;
    load(e, "|\nnext");
    press(e, "abc   ");
    EXPECT_EQ(render(e), "abc...|\nnext");
    EXPECT_EQ(e.text(), "abc\r\nnext\r\n");  // never part of the text
    press(e, "{ecDown}");
    EXPECT_EQ(render(e), "abc\nnext~~|");
    EXPECT_EQ(e.heldBlanksLine(), 0);
    e.undo();
    EXPECT_EQ(render(e), "abc...|\nnext");
    e.undo();
    EXPECT_EQ(render(e), "|\nnext");
    EXPECT_EQ(states(e), (std::vector<CS>{CS::None, CS::None}));
}

TEST(Undo, HeldBlanksMarkNothing) {
    Editor e;
    load(e, "abc|");
    press(e, "  ");
    EXPECT_EQ(states(e), (std::vector<CS>{CS::None}));
    EXPECT_TRUE(e.canUndo());
}

TEST(Undo, RemovedLinesComeBackWithTheirStates) {
    Editor e;
    load(e, "a\nb\nc\nd\ne|");
    press(e, "{ecUp}{ecUp}x");  // line 3 changed
    e.markSaved();              // ... and saved
    press(e, "{ecUp}y");        // line 2 changed
    e.setSelection(Pos{1, 2}, Pos{5, 1}, SelMode::Normal);
    const DocState before = docState(e);
    press(e, "{ecDeleteChar}");
    EXPECT_EQ(e.text(), "ae\r\n");
    e.undo();
    EXPECT_EQ(describe(docState(e)), describe(before));
    EXPECT_EQ(states(e), (std::vector<CS>{CS::None, CS::Changed, CS::Saved, CS::None, CS::None}));
    e.paste("1\r\n2\r\n3\r\n4", SelMode::Normal);  // replaces the selection, inserts whole lines
    EXPECT_EQ(e.text(), "a1\r\n2\r\n3\r\n4e\r\n");
    EXPECT_EQ(states(e), (std::vector<CS>{CS::Changed, CS::Changed, CS::Changed, CS::Changed}));
    e.undo();
    EXPECT_EQ(describe(docState(e)), describe(before));
}

TEST(WholeText, WriteResetsHistoryCaretStatesAndHeldBlanks) {
    Editor e;
    load(e, "ab|");
    press(e, "x  ");
    e.setText("one\r\ntwo\n\rthree\r\rfour");
    EXPECT_EQ(describe(docState(e)), "0:one\n0:two\n0:three\n0:\n0:four\n");
    EXPECT_FALSE(e.canUndo());
    EXPECT_FALSE(e.canRedo());
    EXPECT_EQ(e.caret(), (Pos{1, 1}));
    EXPECT_EQ(e.heldBlanksLine(), 0);
    EXPECT_EQ(e.text(), "one\r\ntwo\r\nthree\r\n\r\nfour\r\n");
    e.setText("");
    EXPECT_EQ(e.lineCount(), 0);
    EXPECT_EQ(e.text(), "");
}

TEST(WholeText, EmptyDocumentStillDropsStaleRedo) {
    // Typing into an empty document and undoing leaves a redo step that must not reach a new text.
    Editor e;
    e.clear();
    press(e, "a");
    e.undo();
    EXPECT_EQ(e.lineCount(), 0);
    e.setText("xyz");
    EXPECT_FALSE(e.canRedo());
    EXPECT_EQ(e.text(), "xyz\r\n");
}

TEST(WholeText, MarkSavedTurnsChangedToSaved) {
    Editor e;
    load(e, "a|\nb\nc");
    press(e, "x{ecDown}{ecDown}y");
    e.markSaved();
    EXPECT_EQ(states(e), (std::vector<CS>{CS::Saved, CS::None, CS::Saved}));
}

// Replaces the `len` bytes at 0-based `off` of line `line`.
void replaceAt(Editor& e, std::int64_t line, std::size_t off, std::size_t len, std::string_view with) {
    const auto col = static_cast<std::int64_t>(off) + 1;
    e.replaceRange(Pos{line, col}, Pos{line, col + static_cast<std::int64_t>(len)}, with);
}

TEST(Compound, ReplacementsOnManyLinesAreOneStepAndUndoExactly) {
    Editor e;
    load(e, "banana|\nxax\nnone");
    {
        Editor::Compound step(e);
        // 'a' -> "aa" left to right on two lines, as replace-all does.
        std::size_t off = 0;
        for (int i = 0; i < 3; ++i) {
            off = std::string_view(e.lineText(1)).find('a', off);
            replaceAt(e, 1, off, 1, "aa");
            off += 2;
        }
        replaceAt(e, 2, 1, 1, "AA");
    }
    EXPECT_EQ(e.lineText(1), "baanaanaa");
    EXPECT_EQ(e.lineText(2), "xAAx");
    EXPECT_EQ(states(e), (std::vector<CS>{CS::Changed, CS::Changed, CS::None}));
    e.undo();
    EXPECT_EQ(describe(docState(e)), "0:banana\n0:xax\n0:none\n");
    EXPECT_FALSE(e.canUndo());
    e.redo();
    EXPECT_EQ(e.lineText(1), "baanaanaa");
    EXPECT_EQ(e.lineText(2), "xAAx");
}

TEST(Compound, ShrinkingReplacementsReplayInOnePass) {
    Editor e;
    load(e, "aXbXXcX|");
    {
        Editor::Compound step(e);
        replaceAt(e, 1, 1, 1, "");     // "abXXcX"
        replaceAt(e, 1, 2, 2, "-");    // "ab-cX"
        replaceAt(e, 1, 4, 1, "yyy");  // "ab-cyyy"
    }
    EXPECT_EQ(e.lineText(1), "ab-cyyy");
    e.undo();
    EXPECT_EQ(e.lineText(1), "aXbXXcX");
    e.redo();
    EXPECT_EQ(e.lineText(1), "ab-cyyy");
}

TEST(Compound, NothingChangedRecordsNoStep) {
    Editor e;
    load(e, "ab|");
    { Editor::Compound step(e); }
    EXPECT_FALSE(e.canUndo());
}

// Loading, undo and redo cannot run inside a compound edit: they say so and change nothing, and the edits
// around them still close as one step.
TEST(Compound, LoadUndoAndRedoInsideOneThrow) {
    Editor e;
    load(e, "ab|");
    press(e, "x");  // something to undo
    {
        Editor::Compound step(e);
        replaceAt(e, 1, 0, 1, "A");
        EXPECT_THROW(e.undo(), std::logic_error);
        EXPECT_THROW(e.redo(), std::logic_error);
        EXPECT_THROW(e.setText("other"), std::logic_error);
        replaceAt(e, 1, 1, 1, "B");
    }
    EXPECT_EQ(e.lineText(1), "ABx");
    e.undo();
    EXPECT_EQ(e.lineText(1), "abx");
}

// A compound edit left by an exception takes its edits back.
TEST(Compound, LeftByAnExceptionTakesItsEditsBack) {
    Editor e;
    load(e, "ab|");
    try {
        Editor::Compound step(e);
        replaceAt(e, 1, 0, 1, "A");
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(describe(docState(e)), "0:ab\n");
    EXPECT_FALSE(e.canUndo());
}

TEST(Compound, ReplaceRangeAcrossLines) {
    Editor e;
    load(e, "one\ntwo\nthree|");
    e.replaceRange(Pos{1, 2}, Pos{3, 3}, "X\nY");
    EXPECT_EQ(e.text(), "oX\r\nYree\r\n");
    e.undo();
    EXPECT_EQ(e.text(), "one\r\ntwo\r\nthree\r\n");
}

struct Recorder : EditorListener {
    std::vector<std::string> events;
    void linesChanged(std::int64_t f, std::int64_t l) override {
        events.push_back("changed " + std::to_string(f) + "-" + std::to_string(l));
    }
    void linesInserted(std::int64_t at, std::int64_t n) override {
        events.push_back("inserted " + std::to_string(at) + "+" + std::to_string(n));
    }
    void linesDeleted(std::int64_t at, std::int64_t n) override {
        events.push_back("deleted " + std::to_string(at) + "+" + std::to_string(n));
    }
    void documentReset() override { events.push_back("reset"); }
};

TEST(Notify, OneBurstPerCommandAndPerCompound) {
    Editor e;
    Recorder r;
    e.setListener(&r);
    load(e, "a\nb|\nc\nd");
    r.events.clear();
    press(e, "{ecLineBreak}");
    EXPECT_EQ(r.events, (std::vector<std::string>{"inserted 3+1", "changed 2-5"}));
    r.events.clear();
    {
        Editor::Compound step(e);
        replaceAt(e, 1, 0, 1, "A");
        replaceAt(e, 4, 0, 1, "C");
        EXPECT_TRUE(r.events.empty());
    }
    EXPECT_EQ(r.events, (std::vector<std::string>{"changed 1-4"}));
    r.events.clear();
    e.setText("x");
    EXPECT_EQ(r.events, (std::vector<std::string>{"reset"}));
}

// A listener that calls back into the editor while it is told (a view sizing itself after new lines) still
// hears the whole burst.
TEST(Notify, CallsBackIntoTheEditorDoNotCutTheBurstShort) {
    struct Sizing : Recorder {
        Editor* e = nullptr;
        void linesInserted(std::int64_t at, std::int64_t n) override {
            Recorder::linesInserted(at, n);
            e->setViewSize(10, 40);
        }
        void caretMoved() override { events.push_back("caret"); }
    } r;
    Editor e;
    r.e = &e;
    e.setListener(&r);
    load(e, "a\nb|\nc");
    r.events.clear();
    press(e, "{ecLineBreak}");
    EXPECT_EQ(r.events, (std::vector<std::string>{"inserted 3+1", "changed 2-4", "caret"}));
}

// The undo of a large deletion puts the lines back without copying them: they refer to the undo record's
// bytes, which the document shares with the redo step, and keep referring to them after the step is gone.
std::string largeText() {
    std::string text;
    for (int k = 0; k < 3000; ++k) text += "line " + std::to_string(k) + " of a large deletion\r\n";
    return text;
}

// Undoes the last step with a few dozen allocations at most, where the allocation hook can count them: a
// copy per line would take one per line of the 3000.
void undoWithFewAllocations(Editor& e) {
    constexpr long kAllowed = 64;
    if (ZELKON_ALLOCATION_HOOK) zelkon::testing::failFromNthAllocation(kAllowed + 1);
    bool failed = false;
    try {
        e.undo();
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    zelkon::testing::disarmAllocationFailure();
    EXPECT_FALSE(failed) << "the undo took more than " << kAllowed << " allocations";
}

TEST(Undo, LargeDeletionComesBackWithoutACopyPerLine) {
    Editor e;
    e.setText(largeText());
    const DocState original = docState(e);
    e.execute(Command::ecSelectAll);
    e.execute(Command::ecDeleteChar);
    ASSERT_EQ(e.lineCount(), 1);
    undoWithFewAllocations(e);
    ASSERT_EQ(docState(e), original);
    e.redo();
    EXPECT_EQ(e.lineCount(), 1);
    e.undo();
    EXPECT_EQ(docState(e), original);
    // A new edit drops the redo step; the lines still hold their buffer.
    e.setCaret(Pos{2, 1});
    e.typeText("x");
    EXPECT_FALSE(e.canRedo());
    EXPECT_EQ(e.lines().checkInvariants(), "");
    EXPECT_EQ(e.lineText(1), original.lines[0]);
    EXPECT_EQ(e.lineText(2), "x" + original.lines[1]);
    EXPECT_EQ(e.lineText(3000), original.lines[2999]);
    e.undo();
    e.execute(Command::ecSelectAll);
    e.execute(Command::ecDeleteChar);
    EXPECT_EQ(e.lines().checkInvariants(), "");
    EXPECT_EQ(e.lineCount(), 1);
}

// Many lines go while many stay, or while few but long lines stay: the removed lines are recorded in one
// buffer and come back from it.
TEST(Undo, LargeDeletionAmongKeptLinesComesBackWithoutACopyPerLine) {
    const std::string longLine(300000, 'w');
    struct Case {
        std::string text;
        Pos from, to;
    };
    const std::vector<Case> cases = {
        {largeText(), Pos{800, 3}, Pos{2500, 2}},
        {longLine + "\n" + largeText() + longLine, Pos{2, 3}, Pos{3001, 2}},
    };
    for (const Case& c : cases) {
        Editor e;
        e.setText(c.text);
        const DocState original = docState(e);
        e.setSelection(c.from, c.to, SelMode::Normal);
        e.execute(Command::ecDeleteChar);
        ASSERT_EQ(e.lineCount(), original.lines.size() - static_cast<std::size_t>(c.to.line - c.from.line));
        undoWithFewAllocations(e);
        ASSERT_EQ(docState(e), original);
        e.redo();
        e.undo();
        EXPECT_EQ(docState(e), original);
        EXPECT_EQ(e.lines().checkInvariants(), "");
    }
}

// A save between the deletion and its undo marks the lines that stayed; the undo keeps those marks.
TEST(Undo, LargeDeletionUndoneAfterASaveKeepsTheSavedMarks) {
    Editor e;
    e.setText(largeText());
    e.setCaret(Pos{1, 1});
    e.typeText("a");
    e.setCaret(Pos{3000, 1});
    e.typeText("b");
    e.setSelection(Pos{2, 1}, Pos{3000, 1}, SelMode::Normal);
    e.execute(Command::ecDeleteChar);
    ASSERT_EQ(e.lineCount(), 2);
    e.markSaved();
    e.undo();
    ASSERT_EQ(e.lineCount(), 3000);
    // Line 1 stayed untouched by the step; the last line comes back by the join's record, with the
    // state it had when it was joined.
    const std::vector<CS> got = states(e);
    EXPECT_EQ(got[0], CS::Saved);
    EXPECT_EQ(got[1], CS::None);
    EXPECT_EQ(got[2998], CS::None);
    EXPECT_EQ(got[2999], CS::Changed);
    EXPECT_EQ(e.lineText(3000), "b" + std::string("line 2999 of a large deletion"));
    e.redo();
    EXPECT_EQ(states(e), (std::vector<CS>{CS::Saved, CS::Changed}));
}

}  // namespace
}  // namespace zelkon::editor::test
