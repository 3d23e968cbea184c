// Key events to shortcut values, the binding table, and what a key does in the editor.
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "editor/view/synedit_settings.h"
#include "platform/virtual_keys.h"
#include "show_active.h"
#include "view_fixture.h"

namespace zelkon::view::testing {
namespace {

using editor::Command;
using editor::Pos;

// Follows a key press from Qt event to edit. shortcutOf folds key and modifiers into one number,
// KeyBindings maps that number to a Command, and the editor runs the command or types the event's
// text. The first tests call these steps on plain values; those on KeyTest send events to a
// TSynEdit and read back its text, caret and mode. Stored lists come in through readKeystrokes or
// readSynEditSettings and take the place of the whole table instead of merging with it.
TEST(ShortcutOf, KeysAndModifiers) {
    const Qt::KeyboardModifiers none, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier,
                                      alt = Qt::AltModifier;
    // An expected value is the key code plus 8192 for Shift, 16384 for Ctrl and 32768 for Alt, so
    // Shift+Ctrl+Left is 8192 + 16384 + 37 = 24613. Backtab gives 8192 + 9 = 8201 even when the
    // event carries no Shift, and a modifier key pressed alone gives 0.
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        int expected;
    } cases[] = {
        {Qt::Key_Left, shift | ctrl, 24613},
        {Qt::Key_Up, none, 38},
        {Qt::Key_A, ctrl, 16449},
        {Qt::Key_0, ctrl, 16432},
        {Qt::Key_9, shift | ctrl, 24633},
        {Qt::Key_Insert, shift | alt, 41005},
        {Qt::Key_Backspace, alt, 32776},
        {Qt::Key_Return, none, 13},
        {Qt::Key_Enter, none, 13},
        {Qt::Key_Tab, none, 9},
        {Qt::Key_Backtab, shift, 8201},
        {Qt::Key_Backtab, none, 8201},
        {Qt::Key_Delete, none, 46},
        {Qt::Key_PageUp, none, 33},
        {Qt::Key_PageDown, ctrl, 16418},
        {Qt::Key_Home, none, 36},
        {Qt::Key_End, none, 35},
        {Qt::Key_Shift, shift, 0},
        {Qt::Key_Control, ctrl, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(shortcutOf(c.key, c.mods), c.expected) << std::hex << c.key;
}

TEST(KeyBindings, DefaultsCoverTheTableAndLeaveCtrlSFree) {
    const KeyBindings k = KeyBindings::defaults();
    EXPECT_EQ(k.size(), 105u) << "every binding has its own shortcut";
    // One command may have several shortcuts: 16451 (16384 + 67, Ctrl+C) and 16429 (16384 + 45,
    // Ctrl+Insert) both copy.
    struct Case {
        int shortcut;
        Command command;
    } cases[] = {
        {24613, Command::ecSelWordLeft},
        {38, Command::ecUp},
        {16422, Command::ecScrollUp},
        {16451, Command::ecCopy},
        {16429, Command::ecCopy},
        {8237, Command::ecPaste},
        {8238, Command::ecCut},
        {8200, Command::ecDeleteLastChar},
        {32776, Command::ecUndo},
        {40968, Command::ecRedo},
        {16461, Command::ecLineBreak},
        {41005, Command::EcFoldCurrent},
        {41003, Command::EcUnFoldCurrent},
        {32845, Command::EcToggleMarkupWord},
        {24642, Command::ecMatchBracket},
        {57380, Command::ecColSelEditorTop},
        {8201, Command::ecShiftTab},
        {24633, Command::ecSetMarker9},
    };
    for (const Case& c : cases) {
        auto found = k.find(static_cast<editor::Shortcut>(c.shortcut));
        // ASSERT ends the test here when a shortcut is missing, so the next line never
        // dereferences an empty result.
        ASSERT_TRUE(found) << c.shortcut;
        EXPECT_EQ(*found, c.command) << c.shortcut;
    }
    EXPECT_FALSE(k.find(editor::kCtrl | platform::vk::S));
}

TEST(KeyBindings, StoredListReplacesOnlyWhenItHasItems) {
    KeyBindings k = KeyBindings::defaults();
    k.replace(readKeystrokes(QJsonArray()));
    EXPECT_EQ(k.size(), 105u);
    // Each item fails differently: an unknown command name, no ShortCut, and a value that is no
    // object.
    QJsonArray unreadable{QJsonObject{{"Command", "ecNoSuchThing"}, {"ShortCut", 38}},
                          QJsonObject{{"Command", "ecUp"}}, QJsonValue(7)};
    k.replace(readKeystrokes(unreadable));
    EXPECT_EQ(k.size(), 105u) << "a list with nothing readable changes nothing";
    // Shortcuts are read from numbers and from numeric strings alike. The item with the unknown
    // command is dropped by itself, so two of three remain, and the defaults are gone: 38 now
    // means ecDown.
    k.replace(readKeystrokes(QJsonArray{QJsonObject{{"Command", "ecDown"}, {"ShortCut", 38}},
                                        QJsonObject{{"Command", "ecBogus"}, {"ShortCut", 40}},
                                        QJsonObject{{"Command", "ecUndo"}, {"ShortCut", "16474"}}}));
    EXPECT_EQ(k.size(), 2u);
    EXPECT_EQ(k.find(38), Command::ecDown);
    EXPECT_EQ(k.find(16474), Command::ecUndo);
    EXPECT_FALSE(k.find(40));
}

class KeyTest : public ViewTest {
  protected:
    bool send(int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
        QKeyEvent ev(QEvent::KeyPress, key, mods, text);
        // The event starts unaccepted, so a true result means that a handler took the key.
        ev.setAccepted(false);
        QApplication::sendEvent(&edit, &ev);
        return ev.isAccepted();
    }
};

// Both events carry text, so this also shows that an unbound Ctrl or Alt combination does not fall
// through to typing.
TEST_F(KeyTest, CtrlSIsNoCommandAndTypesNothing) {
    setText("abc\r\n");
    EXPECT_FALSE(send(Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13")));
    EXPECT_FALSE(send(Qt::Key_S, Qt::AltModifier, QStringLiteral("s")));
    EXPECT_EQ(edit.Text(), "abc\r\n");
    EXPECT_EQ(edit.editor().caret(), (Pos{1, 1}));
}

TEST_F(KeyTest, BoundKeysRunCommandsAndUnboundKeysType) {
    setText("abc\r\n");
    EXPECT_TRUE(send(Qt::Key_End, Qt::NoModifier));
    EXPECT_EQ(edit.editor().caret(), (Pos{1, 4}));
    EXPECT_TRUE(send(Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    // The key code is unknown here, so the character can only come from the event's text; it is
    // stored as the UTF-8 bytes c4 8d.
    EXPECT_TRUE(send(Qt::Key_unknown, Qt::NoModifier, QStringLiteral("č")));
    EXPECT_EQ(edit.Text(), "abcx\xc4\x8d\r\n");
    EXPECT_TRUE(send(Qt::Key_Insert, Qt::NoModifier));
    EXPECT_FALSE(edit.editor().insertMode());
}

TEST_F(KeyTest, BoundKeysWinOverWindowShortcutsCtrlSDoesNot) {
    // Qt sends ShortcutOverride before it tries window shortcuts. Accepting it claims the key for
    // the widget, while ignoring it, as for Ctrl+S and the unbound F3, leaves the key to the
    // window.
    auto overrides = [&](int key, Qt::KeyboardModifiers mods) {
        QKeyEvent ev(QEvent::ShortcutOverride, key, mods);
        ev.ignore();
        QApplication::sendEvent(&edit, &ev);
        return ev.isAccepted();
    };
    EXPECT_TRUE(overrides(Qt::Key_C, Qt::ControlModifier));
    EXPECT_TRUE(overrides(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_FALSE(overrides(Qt::Key_S, Qt::ControlModifier));
    EXPECT_FALSE(overrides(Qt::Key_F3, Qt::NoModifier));
}

TEST_F(KeyTest, TabStaysInTheEditor) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* ed = new TSynEdit;
    // A second focusable widget gives Tab somewhere to go; without it the focus would stay in the
    // editor whatever the editor did. The layout makes both widgets children of the window, which
    // deletes them.
    auto* other = new QLineEdit;
    layout->addWidget(ed);
    layout->addWidget(other);
    zelkon::testing::showActive(&window);
    ed->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(ed->hasFocus());
    QTest::keyClick(ed, Qt::Key_Tab);
    EXPECT_TRUE(ed->hasFocus());
    QTest::keyClick(ed, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(ed->hasFocus());
}

TEST_F(KeyTest, InputMethodCommitIsTyped) {
    setText("\r\n");
    QInputMethodEvent ev;
    ev.setCommitString(QStringLiteral("žá"));
    QApplication::sendEvent(&edit, &ev);
    EXPECT_EQ(edit.Text(), "\xc5\xbe\xc3\xa1\r\n");
}

TEST_F(KeyTest, DescriptionKeystrokesReplaceDefaults) {
    // 36 is the Home key, bound here to the line end. The size of 1 afterwards shows that no
    // default binding survives.
    QJsonObject block{{"Keystrokes", QJsonArray{QJsonObject{{"Command", "ecLineEnd"}, {"ShortCut", 36}}}},
                      {"MouseActions", QJsonArray()}};
    edit.applySettings(readSynEditSettings(block));
    EXPECT_EQ(edit.keyBindings().size(), 1u);
    EXPECT_EQ(edit.keyBindings().find(36), Command::ecLineEnd);
}

}  // namespace
}  // namespace zelkon::view::testing
