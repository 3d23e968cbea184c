#include "platform/virtual_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace zelkon::platform {

std::uint16_t virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    // Letters and digits share their codes with upper-case ASCII.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<std::uint16_t>(qtKey);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        if (modifiers & Qt::KeypadModifier) return static_cast<std::uint16_t>(0x60 + (qtKey - Qt::Key_0));
        return static_cast<std::uint16_t>(qtKey);
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<std::uint16_t>(0x70 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return 9;
        case Qt::Key_Clear:
            return 12;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Shift:
            return 16;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Alt:
            return 18;
        case Qt::Key_Pause:
            return 19;
        case Qt::Key_CapsLock:
            return 20;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Print:
            return 44;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Delete:
            return 46;
        case Qt::Key_Meta:
            return 91;
        case Qt::Key_Menu:
            return 93;
        case Qt::Key_Asterisk:
            return 0x6A;
        case Qt::Key_NumLock:
            return 0x90;
        case Qt::Key_ScrollLock:
            return 0x91;
        case Qt::Key_Semicolon:
        case Qt::Key_Colon:
            return 0xBA;
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            return 0xBB;
        case Qt::Key_Comma:
        case Qt::Key_Less:
            return 0xBC;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            return 0xBD;
        case Qt::Key_Period:
        case Qt::Key_Greater:
            return 0xBE;
        case Qt::Key_Slash:
        case Qt::Key_Question:
            return 0xBF;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde:
            return 0xC0;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft:
            return 0xDB;
        case Qt::Key_Backslash:
        case Qt::Key_Bar:
            return 0xDC;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight:
            return 0xDD;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl:
            return 0xDE;
        default:
            return 0;
    }
}

namespace {

// Key codes of the digit row 1..9, 0 on X11 (evdev and Xvfb alike): the key's place, not its character.
std::uint16_t digitRowKey(quint32 scanCode) {
    if (scanCode >= 10 && scanCode <= 18) return static_cast<std::uint16_t>('1' + (scanCode - 10));
    if (scanCode == 19) return '0';
    return 0;
}

}  // namespace

std::uint16_t virtualKeyOf(const QKeyEvent& event) {
    const bool letterOrDigit = (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) ||
                               (event.key() >= Qt::Key_0 && event.key() <= Qt::Key_9);
    if (!letterOrDigit && QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (const std::uint16_t digit = digitRowKey(event.nativeScanCode())) return digit;
    }
    const std::uint16_t code = virtualKeyOf(event.key(), event.modifiers());
#ifdef Q_OS_WIN
    // On Windows the event carries the code itself, which also covers keys of national layouts.
    if (code == 0) return static_cast<std::uint16_t>(event.nativeVirtualKey());
#endif
    return code;
}

}  // namespace zelkon::platform
