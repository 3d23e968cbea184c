/*
 * Translates Qt key presses into Windows virtual key codes in two layers. The overload taking a
 * key and modifiers is a pure mapping: arithmetic for the contiguous ranges of letters, digits and
 * function keys, then a switch for the rest. The overload taking an event first tries the physical
 * position of the key on X11, then falls back to that mapping, and on Windows finally to the
 * native code. Throughout, 0 means that no code was found, and this is what passes control to the
 * next step.
 */
#include "platform/virtual_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace zelkon::platform {

std::uint16_t virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    // Qt numbers the letters consecutively, as the codes do, so the offset carries over: Key_C is
    // 2 past Key_A and gives 65 + 2 = 67.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<std::uint16_t>(vk::A + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        // Qt reports the same key value for both sets of digits, and only the modifier tells them
        // apart: 5 on the keypad gives 0x65, 5 on the main row 0x35.
        if (modifiers & Qt::KeypadModifier)
            return static_cast<std::uint16_t>(vk::Numpad0 + (qtKey - Qt::Key_0));
        return static_cast<std::uint16_t>(vk::Key0 + (qtKey - Qt::Key_0));
    }
    // The offset reaches codes that have no constant of their own: F24 gives 0x70 + 23 = 0x87.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<std::uint16_t>(vk::F1 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
        case Qt::Key_Backspace:
            return vk::Backspace;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as Key_Backtab, though it is the same physical key.
        case Qt::Key_Backtab:
            return vk::Tab;
        case Qt::Key_Clear:
            return vk::Clear;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return vk::Return;
        case Qt::Key_Shift:
            return vk::Shift;
        case Qt::Key_Control:
            return vk::Control;
        case Qt::Key_Alt:
            return vk::Alt;
        case Qt::Key_Pause:
            return vk::Pause;
        case Qt::Key_CapsLock:
            return vk::CapsLock;
        case Qt::Key_Escape:
            return vk::Escape;
        case Qt::Key_Space:
            return vk::Space;
        case Qt::Key_PageUp:
            return vk::PageUp;
        case Qt::Key_PageDown:
            return vk::PageDown;
        case Qt::Key_End:
            return vk::End;
        case Qt::Key_Home:
            return vk::Home;
        case Qt::Key_Left:
            return vk::Left;
        case Qt::Key_Up:
            return vk::Up;
        case Qt::Key_Right:
            return vk::Right;
        case Qt::Key_Down:
            return vk::Down;
        case Qt::Key_Print:
            return vk::PrintScreen;
        case Qt::Key_Insert:
            return vk::Insert;
        case Qt::Key_Delete:
            return vk::Delete;
        case Qt::Key_Meta:
            return vk::LeftWindows;
        case Qt::Key_Menu:
            return vk::Apps;
        case Qt::Key_Asterisk:
            return vk::Multiply;
        case Qt::Key_NumLock:
            return vk::NumLock;
        case Qt::Key_ScrollLock:
            return vk::ScrollLock;
        // From here on, the two characters of one US key share a case, because Qt reports the
        // shifted character as a key of its own. Without the pairing, a binding on such a key
        // would be missed while Shift is held.
        case Qt::Key_Semicolon:
        case Qt::Key_Colon:
            return vk::Semicolon;
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            return vk::Equal;
        case Qt::Key_Comma:
        case Qt::Key_Less:
            return vk::Comma;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            return vk::Minus;
        case Qt::Key_Period:
        case Qt::Key_Greater:
            return vk::Period;
        case Qt::Key_Slash:
        case Qt::Key_Question:
            return vk::Slash;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde:
            return vk::Grave;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft:
            return vk::BracketLeft;
        case Qt::Key_Backslash:
        case Qt::Key_Bar:
            return vk::Backslash;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight:
            return vk::BracketRight;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl:
            return vk::Apostrophe;
        default:
            return 0;
    }
}

namespace {

// Key codes of the digit row 1..9, 0 on X11 (evdev and Xvfb alike): the key's place, not its character.
std::uint16_t digitRowKey(quint32 scanCode) {
    // Code 11 is the second key of the row and gives '1' + 1 = '2'.
    if (scanCode >= 10 && scanCode <= 18) return static_cast<std::uint16_t>(vk::Key1 + (scanCode - 10));
    // The 0 key sits after 9 on the keyboard but its code comes before that of 1, so the offset
    // above cannot reach it.
    if (scanCode == 19) return vk::Key0;
    return 0;
}

}  // namespace

std::uint16_t virtualKeyOf(const QKeyEvent& event) {
    // A key already reported as a letter or digit keeps that meaning, wherever it sits on the
    // keyboard. Position is consulted only for other characters.
    const bool letterOrDigit = (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) ||
                               (event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9);
    // Scan codes are numbered differently per platform, so the X11 numbers in digitRowKey are
    // applied only under xcb. Shift+5 on a US layout arrives as a percent sign with scan code 14,
    // which gives '1' + 4 = '5'.
    if (!letterOrDigit && QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (const std::uint16_t digit = digitRowKey(event.nativeScanCode())) return digit;
    }
    // Passing the modifiers on matters here: without them, keypad digits would come out as main
    // row digits.
    const std::uint16_t code = virtualKeyOf(event.key(), event.modifiers());
#ifdef Q_OS_WIN
    // On Windows the event carries the code itself, which also covers keys of national layouts.
    if (code == 0) return static_cast<std::uint16_t>(event.nativeVirtualKey());
#endif
    return code;
}

}  // namespace zelkon::platform
