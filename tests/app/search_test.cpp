// The search box, "Najít" and "Nahradit" on the main window: what reaches the editor's highlight and text.
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "editor/core/editor.h"
#include "window_fixture.h"

namespace {

using zelkon::editor::Editor;
using zelkon::editor::Match;
using zelkon::editor::Pos;

class SearchWindowTest : public zelkon::testing::ProgramWindowTest {
  protected:
    TForm1& createForm(const std::string& text) {
        TForm1& form = ProgramWindowTest::createForm();
        editorOf(form).setText(text);
        return form;
    }
    static std::vector<std::string> lines(const Editor& e) {
        std::vector<std::string> out;
        for (std::int64_t n = 1; n <= e.lineCount(); ++n) out.emplace_back(e.lineText(n));
        return out;
    }
};

TEST_F(SearchWindowTest, TypingHighlightsAndDeletingKeepsTheLastText) {
    TForm1& form = createForm("ab\nAB aB\nb");
    Editor& e = editorOf(form);
    EXPECT_TRUE(e.highlightText().empty());

    QTest::keyClicks(form.EditSearch, "ab");
    EXPECT_EQ(e.highlightText(), "ab");
    EXPECT_EQ(e.highlightOptions(), 0u);
    EXPECT_EQ(form.SynEdit1->HighlightAllColor().Background, 0x00FFFFu);
    EXPECT_EQ(form.SynEdit1->HighlightAllColor().Foreground, 0xFF0000u);
    EXPECT_EQ(e.highlightMatches(1, 3).size(), 3u);

    QTest::keyClick(form.EditSearch, Qt::Key_Backspace);
    QTest::keyClick(form.EditSearch, Qt::Key_Backspace);
    EXPECT_TRUE(form.EditSearch->Text().empty());
    EXPECT_EQ(e.highlightText(), "a") << "an empty box leaves the last text highlighted";
    EXPECT_EQ(e.highlightMatches(1, 3).size(), 3u);

    form.EditSearch->SetText("č");  // Czech text arrives as the box's change, as pasted
    EXPECT_EQ(e.highlightText(), "č");
}

TEST_F(SearchWindowTest, NahraditReplacesEverythingAsOneUndoStep) {
    TForm1& form = createForm("Čaj a čaj\nbez\nčaj");
    Editor& e = editorOf(form);
    form.EditSearch->SetText("č");
    form.EditReplace->SetText("c");

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_EQ(lines(e), (std::vector<std::string>{"caj a caj", "bez", "caj"}));
    EXPECT_EQ(e.anchor(), (Pos{3, 1}));
    EXPECT_EQ(e.caret(), (Pos{3, 2}));
    EXPECT_EQ(e.highlightText(), "č") << "the highlight keeps the box's text";
    EXPECT_TRUE(e.highlightMatches(1, 3).empty());

    e.undo();
    EXPECT_EQ(lines(e), (std::vector<std::string>{"Čaj a čaj", "bez", "čaj"}));
    EXPECT_FALSE(e.canUndo());
}

TEST_F(SearchWindowTest, NahraditWithAnEmptyBoxDoesNothing) {
    TForm1& form = createForm("abc");
    Editor& e = editorOf(form);
    form.EditReplace->SetText("x");
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_EQ(lines(e), std::vector<std::string>{"abc"});
    EXPECT_FALSE(e.canUndo());
}

TEST_F(SearchWindowTest, NajitAppliesTheBoxAgain) {
    TForm1& form = createForm("xyz abc");
    Editor& e = editorOf(form);
    form.EditSearch->SetText("abc");
    // Something else set the highlight meanwhile: "Najít" brings back the box's text and colours.
    form.SynEdit1->SetHighlightSearch("xyz", 0);
    form.SynEdit1->HighlightAllColor().Background = 0x123456;
    form.MenuItem7Click(form.MenuItem7);
    EXPECT_EQ(e.highlightText(), "abc");
    EXPECT_EQ(form.SynEdit1->HighlightAllColor().Background, 0x00FFFFu);
    EXPECT_EQ(e.highlightMatches(1, 1), (std::vector<Match>{{{1, 5}, {1, 8}}}));

    form.EditSearch->SetText("");
    form.SynEdit1->SetHighlightSearch("xyz", 0);
    form.MenuItem7Click(form.MenuItem7);
    EXPECT_EQ(e.highlightText(), "xyz") << "an empty box changes nothing";
}

}  // namespace
