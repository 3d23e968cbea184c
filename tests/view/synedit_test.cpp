// The widget over the editor: the form description, view size, highlight upkeep, replace-all, dragging.
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QtTest/QTest>

#include "editor/view/synedit_settings.h"
#include "view_fixture.h"

namespace zelkon::view::testing {
namespace {

using editor::Pos;

// Drives a shown TSynEdit through settings, edits, searches and synthetic mouse and key events,
// then checks the editor's state, its scroll bar and in places its pixels. Most tests first load
// text with the fixture's setText, which also runs the pending events. This helper builds that
// text as n numbered lines ending in CR LF; line number marked starts with "abc " instead of "line
// ", and the default 0 marks none because counting starts at 1.
std::string numbered(int n, int marked = 0) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += (i == marked ? "abc " : "line ") + std::to_string(i) + "\r\n";
    return s;
}

class SynEditTest : public ViewTest {};

TEST_F(SynEditTest, DescriptionSetsFontTextAndOptions) {
    const QJsonObject block{
        {"Font", QJsonObject{{"Name", "Courier New"},
                             {"Height", -13},
                             {"Pitch", "fpFixed"},
                             {"Quality", "fqNonAntialiased"}}},
        {"Lines", QJsonArray{"SynEdit1"}},
        {"Options", QJsonArray{"eoAutoIndent", "eoGroupUndo"}},
        {"MouseActions", QJsonArray()},
        {"Keystrokes", QJsonArray()},
        {"Gutter", QJsonObject{{"Width", 99}}},
    };
    edit.applySettings(readSynEditSettings(block));
    EXPECT_EQ(edit.Text(), "SynEdit1\r\n");
    EXPECT_EQ(cellW(), 8);
    EXPECT_EQ(edit.keyBindings().size(), 105u) << "an empty stored list keeps the defaults";
    // A stored Options list is the whole set, so an option it leaves out is switched off.
    EXPECT_FALSE(edit.bracketHighlight()) << "Options without eoBracketHighlight";
    EXPECT_EQ(edit.gutter().width(), 57) << "stored widths have no effect";
    // Applied on top of the first settings: if an empty Lines were read as empty text, the text
    // set above would be lost.
    edit.applySettings(readSynEditSettings(QJsonObject{{"Lines", QJsonArray()}, {"Font", "nonsense"}}));
    EXPECT_EQ(edit.Text(), "SynEdit1\r\n") << "empty and unreadable entries change nothing";
}

TEST_F(SynEditTest, ViewSizeCountsFullyVisibleRows) {
    setText(numbered(100));
    // Window height minus viewport height is what surrounds the viewport, so this leaves the
    // viewport ten and a half rows high. With a row of 16 pixels that is 168, and the half row
    // must not count.
    edit.resize(edit.width(), edit.height() - edit.viewport()->height() + 10 * lineH() + lineH() / 2);
    QApplication::processEvents();
    EXPECT_EQ(edit.editor().visibleRows(), 10);
    EXPECT_EQ(edit.verticalScrollBar()->maximum(), 91);
}

TEST_F(SynEditTest, HighlightFollowsEditsOnScreen) {
    setText("xx\r\nyy\r\n");
    edit.HighlightAllColor().Background = 0x00FFFF;
    edit.SetHighlightSearch("ab", 0);
    EXPECT_TRUE(edit.visibleMatches().empty());
    edit.editor().setCaret(Pos{2, 2});
    edit.editor().typeText("AB");
    ASSERT_EQ(edit.visibleMatches().size(), 1u);
    EXPECT_EQ(edit.visibleMatches()[0].start, (Pos{2, 2}));
    QApplication::processEvents();
    EXPECT_GT(countPixels(grab(), cells(1, 1, 2), 0xFFFF00), 0);
    edit.editor().undo();
    EXPECT_TRUE(edit.visibleMatches().empty());
}

TEST_F(SynEditTest, ReplaceAllShowsTheCaretAndTheNewText) {
    setText(numbered(500, 400));
    const int n = edit.SearchReplaceEx("abc", "xyz", editor::ssoReplaceAll, Pos{1, 1});
    EXPECT_EQ(n, 1);
    const std::int64_t top = edit.editor().topLine();
    EXPECT_LE(top, 400);
    EXPECT_GT(top + edit.editor().visibleRows(), 400);
    EXPECT_EQ(edit.verticalScrollBar()->value(), top);
}

TEST_F(SynEditTest, DraggingBelowTheTextScrollsUntilRelease) {
    setText(numbered(300));
    // A point just inside the cell of column 2, where the selection must stay anchored.
    const QPoint start = edit.pointOf(Pos{1, 2}) + QPoint(1, 2);
    const QPoint below(start.x(), edit.viewport()->height() + 40);
    auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons held) {
        QMouseEvent ev(type, p, edit.viewport()->mapToGlobal(p), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(edit.viewport(), &ev);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, below, Qt::LeftButton);
    // No further mouse event is sent, so the scrolling has to go on by itself while the button is
    // held and the event loop runs.
    QTest::qWait(450);
    const std::int64_t scrolledTo = edit.editor().topLine();
    EXPECT_GT(scrolledTo, 1);
    EXPECT_EQ(edit.editor().anchor(), (Pos{1, 2}));
    // The caret keeps up with the scrolling: it is on the last fully visible row or below it.
    EXPECT_GE(edit.editor().caret().line, scrolledTo + edit.editor().visibleRows() - 1);
    send(QEvent::MouseButtonRelease, below, Qt::NoButton);
    QTest::qWait(250);
    EXPECT_EQ(edit.editor().topLine(), scrolledTo) << "no scrolling after the release";
}

// With no lines there is no valid line for a caret or a hit test to land on, so each button is
// pressed, dragged far below the view and released, followed by keys, a search spanning a line
// break and a scroll.
TEST_F(SynEditTest, EmptyDocumentTakesEveryInputCalmly) {
    edit.Clear();
    ASSERT_EQ(edit.editor().lineCount(), 0);
    edit.setFocus();
    const QPoint p(textLeft() + 30, 40);
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton}) {
        QMouseEvent down(QEvent::MouseButtonPress, p, edit.viewport()->mapToGlobal(p), b, b, Qt::NoModifier);
        QApplication::sendEvent(edit.viewport(), &down);
        QMouseEvent move(QEvent::MouseMove, p + QPoint(50, 500), edit.viewport()->mapToGlobal(p), b, b,
                         Qt::NoModifier);
        QApplication::sendEvent(edit.viewport(), &move);
        QMouseEvent up(QEvent::MouseButtonRelease, p, edit.viewport()->mapToGlobal(p), b, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(edit.viewport(), &up);
    }
    for (int key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Delete, Qt::Key_Backspace}) {
        QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&edit, &ev);
    }
    edit.SetHighlightSearch("a\r\nb", 0);
    edit.verticalScrollBar()->setValue(5);
    QApplication::processEvents();
    const QImage img = grab();
    EXPECT_EQ(edit.editor().topLine(), 1);
    // Input may leave the document with no line or with a single one; both are accepted.
    EXPECT_LE(edit.editor().lineCount(), 1);
    // With no lines the checked strip starts at the top of the view, with one line at the second
    // row. It is 17 pixels wide from x = 24, inside the 57-pixel gutter.
    const int below = static_cast<int>(edit.editor().lineCount()) * lineH();
    EXPECT_EQ(countDark(img, QRect(24, below, 17, img.height() - below)), 0)
        << "no line numbers below the last line";
    EXPECT_EQ(edit.gutter().width(), 57);
}

}  // namespace
}  // namespace zelkon::view::testing
