// Mouse bindings: the click counter, presses by button and modifier, the gutter, the wheel.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>

#include "editor/view/click_counter.h"
#include "view_fixture.h"

namespace zelkon::view::testing {
namespace {

using editor::Pos;

// Checks how presses and wheel turns become caret moves, selections and scrolling. ClickCounter is
// tested alone, with made-up times and points; the MouseTest and WheelTest cases send events to
// the viewport and compare the editor's caret, anchor, topLine and leftCell with the scroll bars.
// Since click counting depends on time, the fixture stamps its presses from its own clock, and
// presses meant to be separate lie far apart. The last test builds whole windows, because it needs
// a menu bar that can take the keyboard.
TEST(ClickCounter, CountsPressesByTimeAndPlace) {
    struct Press {
        std::uint64_t ms;
        QPoint at;
        int expected;
    };
    const QPoint p(10, 10), near(12, 11), far(40, 10);
    // With a limit of 400 ms, time is measured from the previous press and not from the first: the
    // fourth press of the first series comes 600 ms after the first and still counts as 4. A move
    // of (2, 1) pixels keeps the series going, while a jump of 28 to the right ends it.
    const std::vector<std::vector<Press>> series = {
        {{1000, p, 1}, {1200, p, 2}, {1400, p, 3}, {1600, p, 4}, {1800, p, 1}},  // a fifth starts again
        {{1000, p, 1}, {1400, p, 2}, {1801, p, 1}},                              // 401 ms is too late
        {{1000, p, 1}, {1100, near, 2}, {1200, far, 1}},                         // moved too far
        {{5000, p, 1}, {4000, p, 1}},                                            // clock went back
    };
    for (const auto& s : series) {
        // Each series gets a new counter, so no count carries over from the one before.
        ClickCounter c;
        for (const Press& press : s) EXPECT_EQ(c.press(press.ms, press.at, 400), press.expected) << press.ms;
    }
}

class MouseTest : public ViewTest {
  protected:
    // Sends a press and its release to the viewport. The type can be set because Qt delivers the
    // second press of a double click as MouseButtonDblClick, not as another press.
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier,
               std::uint64_t ms = 0, QEvent::Type type = QEvent::MouseButtonPress) {
        QMouseEvent ev(type, p, edit.viewport()->mapToGlobal(p), b, b, m);
        // Without an explicit time the clock moves on 10 seconds, so that consecutive calls are
        // not counted as a double click. A caller that wants a series passes its own times, which
        // leave clock_ as it is.
        ev.setTimestamp(ms ? ms : (clock_ += 10000));
        QApplication::sendEvent(edit.viewport(), &ev);
        QMouseEvent up(QEvent::MouseButtonRelease, p, edit.viewport()->mapToGlobal(p), b, Qt::NoButton, m);
        up.setTimestamp(ev.timestamp() + 1);
        QApplication::sendEvent(edit.viewport(), &up);
    }
    QPoint at(Pos p) { return edit.pointOf(p) + QPoint(1, 2); }
    std::uint64_t clock_ = 100000;
};

TEST_F(MouseTest, PressPlacesTheCaretAlsoBeyondTheLineEnd) {
    setText("abc\r\nlonger line\r\n");
    press(at(Pos{2, 5}));
    EXPECT_EQ(edit.editor().caret(), (Pos{2, 5}));
    press(at(Pos{1, 20}));
    EXPECT_EQ(edit.editor().caret(), (Pos{1, 20})) << "virtual column";
    press(QPoint(textLeft() + 2, 30 * lineH()));
    EXPECT_EQ(edit.editor().caret().line, 2) << "below the last line: the last line";
}

TEST_F(MouseTest, RightAltAndGutterPressesDoNothing) {
    setText("abc\r\ndef\r\n");
    edit.editor().setCaret(Pos{1, 2});
    press(at(Pos{2, 3}), Qt::RightButton);
    press(at(Pos{2, 3}), Qt::LeftButton, Qt::AltModifier);
    press(at(Pos{2, 3}), Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier);
    for (int x : {1, 30, 43, 46, 52}) {
        press(QPoint(x, lineH() + 2), Qt::LeftButton);
        press(QPoint(x, lineH() + 2), Qt::MiddleButton);
        press(QPoint(x, lineH() + 2), Qt::RightButton);
    }
    EXPECT_EQ(edit.editor().caret(), (Pos{1, 2}));
    EXPECT_FALSE(edit.editor().hasSelection());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // A right press sent straight to the viewport does not make Qt produce a context menu event,
    // so that one is sent separately.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at(Pos{1, 1}),
                           edit.viewport()->mapToGlobal(at(Pos{1, 1})));
    QApplication::sendEvent(edit.viewport(), &menu);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(MouseTest, IBeamOverTextArrowOverGutter) {
    setText("abc\r\n");
    auto move = [&](QPoint p) {
        QMouseEvent ev(QEvent::MouseMove, p, edit.viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(edit.viewport(), &ev);
        return edit.viewport()->cursor().shape();
    };
    EXPECT_EQ(move(QPoint(10, 5)), Qt::ArrowCursor);
    EXPECT_EQ(move(QPoint(textLeft() + 20, 5)), Qt::IBeamCursor);
    // The switch falls exactly at textLeft(): one pixel to its left still counts as gutter.
    EXPECT_EQ(move(QPoint(textLeft() - 1, 5)), Qt::ArrowCursor);
    EXPECT_EQ(move(QPoint(textLeft() + 5, 300)), Qt::IBeamCursor) << "also below the last line";
}

TEST_F(MouseTest, ShiftPressExtendsFromTheCaret) {
    setText("abcdef\r\n");
    press(at(Pos{1, 2}));
    // The anchor stays where the plain press put it, at column 2; only the caret moves to 5.
    press(at(Pos{1, 5}), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(edit.editor().anchor(), (Pos{1, 2}));
    EXPECT_EQ(edit.editor().caret(), (Pos{1, 5}));
}

TEST_F(MouseTest, MultipleClicksSelectWordLineParagraph) {
    setText("  one two  \r\nsecond\r\n\r\nthird\r\n");
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const QPoint p = at(Pos{1, 8});  // inside "two"
    struct Step {
        QEvent::Type type;
        Pos anchor, caret;
    } steps[] = {
        {QEvent::MouseButtonPress, {1, 8}, {1, 8}},
        {QEvent::MouseButtonDblClick, {1, 7}, {1, 10}},
        {QEvent::MouseButtonPress, {1, 3}, {1, 10}},
        {QEvent::MouseButtonPress, {1, 1}, {3, 1}},
    };
    std::uint64_t t = 500000;
    for (const Step& s : steps) {
        press(p, Qt::LeftButton, Qt::NoModifier, t, s.type);
        // Half the double-click interval separates neighbours, so each press continues the series,
        // although the fourth comes one and a half intervals after the first.
        t += static_cast<std::uint64_t>(interval) / 2;
        EXPECT_EQ(edit.editor().anchor(), s.anchor);
        EXPECT_EQ(edit.editor().caret(), s.caret);
    }
}

class WheelTest : public MouseTest {
  protected:
    // The delta goes in as the angle delta, with an empty pixel delta. 120 units are one notch; a
    // negative y scrolls towards the end, a negative x to the right.
    void wheel(QPoint delta, Qt::KeyboardModifiers m = Qt::NoModifier) {
        const QPoint p(textLeft() + 10, 10);
        QWheelEvent ev(p, edit.viewport()->mapToGlobal(p), QPoint(), delta, Qt::NoButton, m,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit.viewport(), &ev);
    }
    void SetUp() override {
        // The base must be set up first, since setText works on what it prepares. 1000 lines leave
        // room to scroll, so the document's end does not cut a step short.
        MouseTest::SetUp();
        std::string text;
        for (int i = 0; i < 1000; ++i) text += "line\r\n";
        setText(text);
    }
};

TEST_F(WheelTest, NotchesScrollByTheSystemLinesAndModifiersDontMatter) {
    // With 3 lines per notch and a page taller than that, topLine goes 1, 4, 7, back to 1 after
    // two notches up, stays at 1 on the first half notch and reaches 4 on the second.
    const int per = QApplication::wheelScrollLines();
    const QFont font = edit.font();
    const std::int64_t page = edit.editor().visibleRows();
    wheel(QPoint(0, -120));
    EXPECT_EQ(edit.editor().topLine(), 1 + std::min<std::int64_t>(per, page));
    wheel(QPoint(0, -120), Qt::ControlModifier);
    EXPECT_EQ(edit.editor().topLine(), 1 + 2 * std::min<std::int64_t>(per, page));
    EXPECT_EQ(edit.font(), font) << "Ctrl+wheel never zooms";
    wheel(QPoint(0, 240));
    EXPECT_EQ(edit.editor().topLine(), 1);
    wheel(QPoint(0, -60));
    EXPECT_EQ(edit.editor().topLine(), 1) << "half a notch waits for the other half";
    wheel(QPoint(0, -60));
    EXPECT_EQ(edit.editor().topLine(), 1 + std::min<std::int64_t>(per, page));
    EXPECT_EQ(edit.verticalScrollBar()->value(), edit.editor().topLine());
}

TEST_F(WheelTest, AtMostAPagePerEvent) {
    const std::int64_t page = edit.editor().visibleRows();
    // 200 notches in one event would go far beyond a page, but topLine moves by just one page.
    wheel(QPoint(0, -120 * 200));
    EXPECT_EQ(edit.editor().topLine(), 1 + page);
}

TEST_F(WheelTest, HorizontalWheelScrollsSideways) {
    wheel(QPoint(-120, 0));
    EXPECT_GT(edit.editor().leftCell(), 0);
    EXPECT_EQ(edit.horizontalScrollBar()->value(), edit.editor().leftCell());
    // Ten notches back are more than the one notch forward, so this also checks that leftCell
    // stops at 0.
    wheel(QPoint(1200, 0));
    EXPECT_EQ(edit.editor().leftCell(), 0);
}

TEST_F(MouseTest, ScrollBarsCoverTheDocumentAndTheCaretRange) {
    std::string text;
    for (int i = 0; i < 50; ++i) text += "x\r\n";
    setText(text);
    const std::int64_t rows = edit.editor().visibleRows();
    EXPECT_EQ(edit.verticalScrollBar()->maximum(), 50 - rows + 1) << "never past the last line";
    const int cells = edit.textArea().width() / cellW();
    // The sideways range comes from the furthest caret column and not from the text, whose lines
    // are one character long.
    EXPECT_EQ(edit.horizontalScrollBar()->maximum(), edit.editor().maxCaretColumn() - cells);
    EXPECT_GE(edit.editor().maxCaretColumn(), 1024);
    EXPECT_EQ(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(edit.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

}  // namespace
}  // namespace zelkon::view::testing

namespace zelkon::view::testing {
namespace {

// Alt held while the wheel turns or a button is pressed, then released: the keyboard stays in the
// editor, while a tap of Alt alone still goes to the menu bar as the platform does it.
TEST(AltWithMouse, ReleasingAltLeavesTheKeyboardInTheEditor) {
    // Way 0 turns the wheel while Alt is down, way 1 clicks, and way 2 does nothing in between.
    // Each pass builds a new window, so menu or focus state left by one way cannot affect the
    // next. The window owns the editor and deletes it at the end of the pass.
    for (int way = 0; way < 3; ++way) {
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("&Soubor"))->addAction(QStringLiteral("&Otevřít"));
        auto* edit = new TSynEdit;
        window.setCentralWidget(edit);
        window.resize(600, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
        // The checks below ask whether focus was kept, which means nothing unless the editor had
        // it to begin with.
        ASSERT_TRUE(edit->hasFocus());
        QTest::keyPress(edit, Qt::Key_Alt, Qt::AltModifier);
        const QPointF at(200, 50);
        if (way == 0) {
            QWheelEvent wheel(at, edit->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::AltModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(edit->viewport(), &wheel);
        } else if (way == 1) {
            QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::AltModifier, at.toPoint());
        }
        QTest::keyRelease(edit, Qt::Key_Alt, Qt::NoModifier);
        // Pending events are handled before the check, so that a focus change still in the queue
        // is seen.
        QApplication::processEvents();
        if (way < 2)
            EXPECT_TRUE(edit->hasFocus() && window.menuBar()->activeAction() == nullptr) << way;
        else  // the tap of Alt alone: the menu bar takes the keyboard
            EXPECT_FALSE(edit->hasFocus() && window.menuBar()->activeAction() == nullptr);
    }
}

}  // namespace
}  // namespace zelkon::view::testing
