// Repaints after a key: the regions the widget asks to repaint, and that the pixels they leave on screen
// are those of a full repaint of the same state. Registered twice: at 96 DPI and at twice the density.
#include <QBackingStore>
#include <QPaintEvent>
#include <QStyleHints>
#include <QtTest/QTest>
#include <optional>

#include "show_active.h"
#include "view_fixture.h"

namespace zelkon::view::testing {
namespace {

using editor::Pos;
using editor::SelMode;

// Collects the regions of the paint events a widget receives.
class PaintRecorder : public QObject {
  public:
    QRegion painted;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

std::string numbered(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

constexpr int kBottom = -1;  // a row range reaching the bottom of the view

class RepaintTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        // A steady caret: only keys change what is painted.
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        zelkon::testing::showActive(&edit);
        edit.setFocus();
        edit.HighlightAllColor().Background = 0x00FFFF;
        edit.HighlightAllColor().Foreground = 0xFF0000;
        edit.viewport()->installEventFilter(&recorder);
        QApplication::processEvents();
        ASSERT_TRUE(edit.hasFocus());
    }

    QRect rows(int first, int last) const {
        const int h = edit.viewport()->height();
        const int bottom = last == kBottom ? h : (last + 1) * lineH();
        return QRect(0, first * lineH(), edit.viewport()->width(), bottom - first * lineH());
    }
    // The caret's cell as the widget repaints it: the thin caret and a pixel either side.
    QRect caretCell(Pos p) {
        const QPoint at = edit.pointOf(p);
        return QRect(at.x() - 1, at.y(), 4, lineH());
    }

    // What the screen shows of the viewport, as the paints so far left it in the window's backing store.
    QImage shown() {
        QPaintDevice* device = edit.backingStore()->paintDevice();
        if (device->devType() != QInternal::Image) return {};
        const auto* store = static_cast<const QImage*>(device);
        const qreal dpr = store->devicePixelRatio();
        const QRect area(edit.viewport()->mapTo(&edit, QPoint(0, 0)), edit.viewport()->size());
        const QRect pixels(area.topLeft() * dpr, area.size() * dpr);
        QImage out = store->copy(pixels).convertToFormat(QImage::Format_RGB32);
        out.setDevicePixelRatio(dpr);
        return out;
    }
    // The same state painted whole.
    QImage full() { return grab(); }

    // Records the paints from here on (a grab paints too: read the recording before grabbing).
    void startRecording() {
        QApplication::processEvents();
        recorder.painted = QRegion();
    }

    PaintRecorder recorder;
};

struct KeyCase {
    const char* name;
    std::string text;
    Pos caret;
    std::optional<Pos> anchor;  // a selection from here to the caret
    const char* highlight;      // the highlighted search text, or nullptr
    int key;                    // a Qt::Key, or a character to type
    Qt::KeyboardModifiers modifiers;
    std::vector<std::pair<int, int>> rows;  // expected row ranges; none: the caret's cells only
    bool wholeView = false;
};

TEST_F(RepaintTest, EachKeyRepaintsWhatItChangedAndLeavesNoStalePixels) {
    const std::string brackets = "a\r\nb\r\nc)\r\n";
    // clang-format off
    const KeyCase cases[] = {
        {"a letter", numbered(30), {3, 3}, {}, nullptr, 'x', {}, {{2, 2}}},
        {"Delete", numbered(30), {3, 3}, {}, nullptr, Qt::Key_Delete, {}, {{2, 2}}},
        {"Backspace", numbered(30), {3, 3}, {}, nullptr, Qt::Key_Backspace, {}, {{2, 2}}},
        {"a blank held at the line's end", numbered(30), {3, 7}, {}, nullptr, ' ', {}, {{2, 2}}},
        {"Enter", numbered(30), {3, 3}, {}, nullptr, Qt::Key_Return, {}, {{2, kBottom}}},
        {"Enter on the last line", numbered(5), {5, 7}, {}, nullptr, Qt::Key_Return, {}, {{4, kBottom}}},
        {"Backspace joining two lines", numbered(30), {4, 1}, {}, nullptr, Qt::Key_Backspace, {}, {{2, kBottom}}},
        {"Ctrl+Y deleting a line", numbered(30), {3, 4}, {}, nullptr, Qt::Key_Y, Qt::ControlModifier,
         {{2, kBottom}}},
        {"Ctrl+Y deleting the line before the last", numbered(5), {4, 1}, {}, nullptr, Qt::Key_Y,
         Qt::ControlModifier, {{3, kBottom}}},
        {"Right", numbered(30), {3, 3}, {}, nullptr, Qt::Key_Right, {}, {}},
        {"Down", numbered(30), {3, 3}, {}, nullptr, Qt::Key_Down, {}, {}},
        {"Shift+Right growing a selection", numbered(30), {3, 3}, Pos{3, 1}, nullptr, Qt::Key_Right,
         Qt::ShiftModifier, {{2, 2}}},
        {"Shift+Down growing a selection", numbered(30), {3, 3}, Pos{3, 1}, nullptr, Qt::Key_Down,
         Qt::ShiftModifier, {{2, 3}}},
        {"Left dropping a selection of two rows", numbered(30), {4, 3}, Pos{3, 1}, nullptr, Qt::Key_Left, {},
         {{2, 3}}},
        {"a letter over a selection", numbered(30), {3, 5}, Pos{3, 1}, nullptr, 'x', {}, {{2, 2}}},
        {"a letter with the highlight on screen", numbered(30), {3, 3}, {}, "line", 'x', {}, {{2, 2}}},
        {"a letter making an occurrence", numbered(30), {3, 1}, {}, "xl", 'x', {}, {{2, 2}}},
        {"a bracket pairing with a row below", brackets, {1, 2}, {}, nullptr, '(', {}, {{0, 0}, {2, 2}}},
        {"Enter widening the gutter", numbered(99), {3, 3}, {}, nullptr, Qt::Key_Return, {}, {}, true},
        {"Ctrl+End scrolling", numbered(200), {3, 3}, {}, nullptr, Qt::Key_End, Qt::ControlModifier, {}, true},
    };
    // clang-format on
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        setText(c.text);
        edit.SetHighlightSearch(c.highlight ? c.highlight : "", 0);
        if (c.anchor)
            edit.editor().setSelection(*c.anchor, c.caret, SelMode::Normal);
        else
            edit.editor().setCaret(c.caret);
        QApplication::processEvents();
        ASSERT_EQ(shown(), full()) << "the starting state";
        startRecording();

        const Pos before = edit.editor().caret();
        if (c.key < 0x80)
            QTest::keyClick(&edit, static_cast<char>(c.key), c.modifiers);
        else
            QTest::keyClick(&edit, static_cast<Qt::Key>(c.key), c.modifiers);
        QApplication::processEvents();

        QRegion expected;
        if (c.wholeView) {
            expected = edit.viewport()->rect();
        } else if (c.rows.empty()) {
            expected = QRegion(caretCell(before)) + caretCell(edit.editor().caret());
        } else {
            for (auto [first, last] : c.rows) expected += rows(first, last);
        }
        const QRegion painted = recorder.painted;
        EXPECT_EQ(painted, expected);
        EXPECT_EQ(shown(), full()) << "the pixels left by the repaint";
    }
}

TEST_F(RepaintTest, BlinkingRepaintsTheCaretCellOnly) {
    setText(numbered(30));
    edit.editor().setCaret(Pos{3, 3});
    QGuiApplication::styleHints()->setCursorFlashTime(60);
    edit.clearFocus();
    edit.setFocus();  // starts blinking
    startRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.painted.isEmpty(); }, 2000)) << "the caret blinks";
    EXPECT_EQ(recorder.painted, QRegion(caretCell(Pos{3, 3})));
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

}  // namespace
}  // namespace zelkon::view::testing
