// The editor control as a screen reader sees it through Qt's accessibility interfaces: its text and
// offsets, the units a reader steps by, caret and selection after keys, the events edits send (and send
// only while an assistive technology listens), and edits made through the interface.
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QtTest/QTest>

#include "view_fixture.h"

namespace zelkon::view::testing {
namespace {

using editor::Pos;

// Tabs, combining marks, wide characters and invalid bytes: offsets count decoded characters, an invalid
// byte one each, and the line end one.
const std::string kCzech = "Žluťoučký\tkůň\r\ne\xCC\x81 中文 \xFF\xFEX";
const QString kLine1 = QStringLiteral("Žluťoučký\tkůň");
const QString kLine2 = QStringLiteral("e\u0301 中文 \uFFFD\uFFFDX");

// One recorded event, flattened so that different kinds fit one vector. Fields an event has no use
// for stay empty.
struct Seen {
    QAccessible::Event type;
    int position;
    QString removed;
    QString inserted;
};
// The recorder is a free function with no access to a fixture, so events gather here. Tests clear
// the vector before the part they want to look at.
std::vector<Seen> seen;

// The event's type decides which subclass it is cast to, so each case may read only the fields of
// its own kind.
void record(QAccessibleEvent* event) {
    switch (event->type()) {
        case QAccessible::TextInserted: {
            auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
            seen.push_back({e->type(), e->changePosition(), {}, e->textInserted()});
            break;
        }
        case QAccessible::TextRemoved: {
            auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
            seen.push_back({e->type(), e->changePosition(), e->textRemoved(), {}});
            break;
        }
        case QAccessible::TextUpdated: {
            auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
            seen.push_back({e->type(), e->changePosition(), e->textRemoved(), e->textInserted()});
            break;
        }
        case QAccessible::TextCaretMoved:
            seen.push_back(
                {event->type(), static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition(), {}, {}});
            break;
        case QAccessible::TextSelectionChanged: {
            auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
            // There is room for just one position, which holds the start. The end is kept as
            // decimal digits in the inserted text.
            seen.push_back({e->type(), e->selectionStart(), {}, QString::number(e->selectionEnd())});
            break;
        }
        // Other events, such as focus changes, are dropped so that they cannot disturb the order
        // the tests look at.
        default:
            break;
    }
}

// The recorder's first function reads this flag whenever it is asked, so a test can stop and
// resume listening midway.
bool listening = true;
const AccessibleBridge::Listener kRecorder{[] { return listening; }, record};

class AccessibleTest : public ViewTest {
  protected:
    // The flag is set again here because one test turns it off. Clearing comes last, so nothing
    // recorded during the set-up counts.
    void SetUp() override {
        ViewTest::SetUp();
        listening = true;
        AccessibleBridge::listenInstead(&kRecorder);
        seen.clear();
    }
    void TearDown() override { AccessibleBridge::listenInstead(nullptr); }
    // Qt keeps the interface by object, so the tests can simply ask again at each use.
    QAccessibleInterface* iface() { return QAccessible::queryAccessibleInterface(&edit); }
    QAccessibleTextInterface* text() { return iface()->textInterface(); }
    // Only the edits' text events, in order.
    static std::vector<Seen> textChanges() {
        std::vector<Seen> out;
        for (const Seen& s : seen)
            if (s.type == QAccessible::TextInserted || s.type == QAccessible::TextRemoved ||
                s.type == QAccessible::TextUpdated)
                out.push_back(s);
        return out;
    }
    // The event carries text but no key code, which lets a test enter a letter such as "č"
    // whatever the keyboard layout. sendEvent delivers it at once, so the edit is done on return.
    void type(const QString& text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(&edit, &press);
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(&edit, static_cast<Qt::Key>(k), m);
    }
};

TEST_F(AccessibleTest, IsAMultiLineEditableTextWithTheDocumentsCharacters) {
    setText(kCzech);
    QAccessibleInterface* a = iface();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    edit.setFocus();
    // Pending events are handled first so that the focus change has taken effect before the state
    // is read.
    QApplication::processEvents();
    const QAccessible::State s = a->state();
    EXPECT_TRUE(s.focusable && s.focused && s.multiLine && s.editable);
    ASSERT_NE(a->editableTextInterface(), nullptr);
    QAccessibleTextInterface* t = text();
    ASSERT_NE(t, nullptr);
    // 13 characters, 1 for the line end and 9 more make 23. The two bytes of the line end count
    // once, as do the two bytes of the combining mark, while the two invalid bytes count one each.
    EXPECT_EQ(t->characterCount(), 23);
    EXPECT_EQ(t->text(0, 23), kLine1 + "\n" + kLine2);
    // The end offset is exclusive. Offsets 12 to 16 are "ň", the line end, "e", its mark and the
    // space, so the range runs across the line break.
    EXPECT_EQ(t->text(12, 17), QStringLiteral("ň\ne\u0301 "));
}

TEST_F(AccessibleTest, StepsByCharacterWordAndLine) {
    setText(kCzech);
    // Each range includes its start and excludes its end. A line owns its line end, so offset 13
    // still belongs to 0 to 14. A tab or a line end is a word unit of its own, and replacement
    // characters join the letter next to them.
    struct Case {
        int offset;
        QAccessible::TextBoundaryType unit;
        QString at;
        int start, end;
    } cases[] = {
        {3, QAccessible::WordBoundary, QStringLiteral("Žluťoučký"), 0, 9},
        {9, QAccessible::WordBoundary, QStringLiteral("\t"), 9, 10},
        {12, QAccessible::WordBoundary, QStringLiteral("kůň"), 10, 13},
        {13, QAccessible::WordBoundary, QStringLiteral("\n"), 13, 14},
        {15, QAccessible::WordBoundary, QStringLiteral("e\u0301"), 14, 16},  // the mark stays with its letter
        {18, QAccessible::WordBoundary, QStringLiteral("中文"), 17, 19},
        {21, QAccessible::WordBoundary, QStringLiteral("\uFFFD\uFFFDX"), 20, 23},
        {15, QAccessible::CharBoundary, QStringLiteral("\u0301"), 15, 16},
        {5, QAccessible::LineBoundary, kLine1 + "\n", 0, 14},
        {13, QAccessible::LineBoundary, kLine1 + "\n", 0, 14},
        {22, QAccessible::LineBoundary, kLine2, 14, 23},
    };
    for (const Case& c : cases) {
        // No expected offset is -1, so an output that was left unset fails the comparison.
        int start = -1, end = -1;
        EXPECT_EQ(text()->textAtOffset(c.offset, c.unit, &start, &end), c.at)
            << c.offset << " unit " << c.unit;
        EXPECT_EQ(start, c.start) << c.offset;
        EXPECT_EQ(end, c.end) << c.offset;
    }
    int start = -1, end = -1;
    EXPECT_EQ(text()->textBeforeOffset(16, QAccessible::LineBoundary, &start, &end), kLine1 + "\n");
    EXPECT_EQ(text()->textAfterOffset(3, QAccessible::LineBoundary, &start, &end), kLine2);
    EXPECT_EQ(start, 14);
    // Offset 3 is inside the first word, 0 to 9, so the next unit is the tab at 9 and not the word
    // "kůň".
    EXPECT_EQ(text()->textAfterOffset(3, QAccessible::WordBoundary, &start, &end), QStringLiteral("\t"));
    EXPECT_EQ(text()->textBeforeOffset(17, QAccessible::WordBoundary, &start, &end), QStringLiteral(" "));
    // No line follows the last one. The text is then empty and the start is the character count.
    EXPECT_EQ(text()->textAfterOffset(22, QAccessible::LineBoundary, &start, &end), QString());
    EXPECT_EQ(start, 23);
}

TEST_F(AccessibleTest, CharacterRectanglesFollowTheCellsOnScreen) {
    setText(kCzech);
    // Offset 17 is a wide character that takes two cells, so the character at 18 starts two cells
    // further right.
    const QRect wide = text()->characterRect(17);
    EXPECT_EQ(wide.width(), 2 * cellW());
    EXPECT_EQ(text()->characterRect(18).left(), wide.left() + 2 * cellW());
    EXPECT_EQ(text()->characterRect(14).top(), text()->characterRect(0).top() + lineH());
    // Going from offset to rectangle and back must give the same offset. The samples are the first
    // character, the one after the tab, a wide one and the last one.
    for (int offset : {0, 10, 17, 22})
        EXPECT_EQ(text()->offsetAtPoint(text()->characterRect(offset).center()), offset);
}

TEST_F(AccessibleTest, CaretAndSelectionFollowKeys) {
    setText(kCzech);
    edit.setFocus();
    key(Qt::Key_End);
    EXPECT_EQ(text()->cursorPosition(), 13);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(text()->cursorPosition(), 23);
    key(Qt::Key_Home, Qt::ShiftModifier);
    ASSERT_EQ(text()->selectionCount(), 1);
    int start = -1, end = -1;
    text()->selection(0, &start, &end);
    // Shift+Home selects backwards from 23, yet the range is given with its lower offset first.
    EXPECT_EQ(start, 14);
    EXPECT_EQ(end, 23);
    // The selection event has to be the last one sent for this key.
    EXPECT_EQ(seen.back().type, QAccessible::TextSelectionChanged);
    EXPECT_EQ(seen.back().position, 14);
    // A column selection is one selection per line.
    setText("abcd\r\nefgh");
    edit.editor().setSelection(Pos{1, 2}, Pos{2, 4}, editor::SelMode::Column);
    ASSERT_EQ(text()->selectionCount(), 2);
    text()->selection(1, &start, &end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 8);
}

TEST_F(AccessibleTest, EditsAreToldWithTheirOffsetsAndText) {
    setText("ab\r\ncd");
    edit.setFocus();
    edit.editor().setCaret(Pos{1, 2});
    // The steps build on each other and cannot be reordered. From "ab" and "cd" the text becomes
    // "ačb", then "ač" and "b" on two lines, and the paste goes in at offset 3. Backspace takes
    // the "y" at 5, which leaves the "d" at 8 for the replacement.
    struct Step {
        std::function<void()> act;
        QAccessible::Event type;
        int position;
        QString removed, inserted;
    } steps[] = {
        {[&] { type(QStringLiteral("č")); }, QAccessible::TextInserted, 1, {}, QStringLiteral("č")},
        {[&] { key(Qt::Key_Return); }, QAccessible::TextInserted, 2, {}, QStringLiteral("\n")},
        {[&] {
             QGuiApplication::clipboard()->setText(QStringLiteral("x\ny"));
             key(Qt::Key_V, Qt::ControlModifier);
         },
         QAccessible::TextInserted,
         3,
         {},
         QStringLiteral("x\ny")},
        {[&] { key(Qt::Key_Backspace); }, QAccessible::TextRemoved, 5, QStringLiteral("y"), {}},
        {[&] {
             edit.SearchReplaceEx("d", "DD", editor::ssoReplaceAll, Pos{1, 1});
         },
         QAccessible::TextUpdated, 8, QStringLiteral("d"), QStringLiteral("DD")},
    };
    for (const Step& s : steps) {
        // Clearing before each step leaves only the events of that step to be counted.
        seen.clear();
        s.act();
        const std::vector<Seen> changes = textChanges();
        // A paste with a line break must still be one event. The check stops the test here, before
        // the first element is read.
        ASSERT_EQ(changes.size(), 1u) << s.inserted.toStdString();
        EXPECT_EQ(changes[0].type, s.type);
        EXPECT_EQ(changes[0].position, s.position);
        EXPECT_EQ(changes[0].removed, s.removed);
        EXPECT_EQ(changes[0].inserted, s.inserted);
        // The caret's new place follows the change.
        const auto caret = std::find_if(seen.rbegin(), seen.rend(),
                                        [](const Seen& e) { return e.type == QAccessible::TextCaretMoved; });
        // The search runs from the back, so this is the last caret event of the step, and it must
        // agree with what the interface reports now.
        ASSERT_NE(caret, seen.rend());
        EXPECT_EQ(caret->position, text()->cursorPosition());
    }
    EXPECT_EQ(text()->text(0, text()->characterCount()), QStringLiteral("ač\nx\nb\ncDD"));
}

TEST_F(AccessibleTest, AReplaceAllAcrossTheDocumentIsOneUpdateOfTheScreen) {
    std::string many;
    for (int i = 0; i < 3000; ++i) many += "ab\r\n";
    setText(many);
    edit.SearchReplaceEx("b", "x", editor::ssoReplaceAll, Pos{1, 1});
    const std::vector<Seen> changes = textChanges();
    // 3000 replacements give a single event. The test asks only that its text spans neighbouring
    // lines, not how much of the document it covers.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].type, QAccessible::TextUpdated);
    EXPECT_TRUE(changes[0].inserted.contains(QStringLiteral("ax\nax")));
}

TEST_F(AccessibleTest, NothingIsSentWhileNoOneListens) {
    setText("ab");
    edit.setFocus();
    // Listening stops only after the text and focus are set, and the clear after it drops whatever
    // those have sent.
    listening = false;
    seen.clear();
    QTest::keyClicks(&edit, QStringLiteral("xy"));
    key(Qt::Key_Return);
    key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_TRUE(seen.empty());
    // Listening again starts from the text as it is now.
    listening = true;
    key(Qt::Key_Right);
    QTest::keyClicks(&edit, QStringLiteral("z"));
    const std::vector<Seen> changes = textChanges();
    // Only the "z" is told. What was typed while nobody listened is not sent late or mixed into
    // this change.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].inserted, QStringLiteral("z"));
    // The caret stands right after the new letter, so the insertion is one offset before it.
    EXPECT_EQ(changes[0].position, text()->cursorPosition() - 1);
}

TEST_F(AccessibleTest, EditsThroughTheInterfaceAreOneUndoStepAndMarkTheLines) {
    setText("abc\r\ndef\r\nghi");
    QAccessibleEditableTextInterface* e = iface()->editableTextInterface();
    // Offsets 2 up to 6 are "c", the line end, "d" and "e". What is left is "ab" before the new
    // text and "f" after it.
    e->replaceText(2, 6, QStringLiteral("Ž\nŽ"));
    EXPECT_EQ(text()->text(0, text()->characterCount()), QStringLiteral("abŽ\nŽf\nghi"));
    // Line states are indexed from 0, while Pos counts lines from 1. The third line was not
    // touched and stays unmarked.
    EXPECT_EQ(edit.editor().lines().state(0), editor::ChangeState::Changed);
    EXPECT_EQ(edit.editor().lines().state(1), editor::ChangeState::Changed);
    EXPECT_EQ(edit.editor().lines().state(2), editor::ChangeState::None);
    e->insertText(0, QStringLiteral("x"));
    // The "x" has moved everything along by one, so offsets 8 and 9 are now "gh" and only "i"
    // remains on the last line.
    e->deleteText(8, 10);
    EXPECT_EQ(text()->text(0, text()->characterCount()), QStringLiteral("xabŽ\nŽf\ni"));
    // Two undos take back the deletion and the insertion. A third takes back the whole
    // replacement, although it both removed and inserted text across two lines.
    edit.editor().undo();
    edit.editor().undo();
    EXPECT_EQ(text()->text(0, text()->characterCount()), QStringLiteral("abŽ\nŽf\nghi"));
    edit.editor().undo();
    EXPECT_EQ(text()->text(0, text()->characterCount()), QStringLiteral("abc\ndef\nghi"));
    // Three calls made three undo steps, and setting the text at the start left none.
    EXPECT_FALSE(edit.editor().canUndo());
}

}  // namespace
}  // namespace zelkon::view::testing
