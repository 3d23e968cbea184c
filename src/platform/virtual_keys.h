// Qt keys as Windows virtual key codes, the values that key handlers and key bindings are written in.
#pragma once

#include <Qt>
#include <cstdint>

class QKeyEvent;

namespace zelkon::platform {

// The virtual key codes by name. Letters and digits share their codes with upper-case ASCII.
namespace vk {
using Code = std::uint16_t;
inline constexpr Code Backspace = 8, Tab = 9, Clear = 12, Return = 13;
inline constexpr Code Shift = 16, Control = 17, Alt = 18, Pause = 19, CapsLock = 20, Escape = 27;
inline constexpr Code Space = 32, PageUp = 33, PageDown = 34, End = 35, Home = 36;
inline constexpr Code Left = 37, Up = 38, Right = 39, Down = 40;
inline constexpr Code Execute = 43, PrintScreen = 44, Insert = 45, Delete = 46;
inline constexpr Code Key0 = '0', Key1 = '1', Key2 = '2', Key3 = '3', Key4 = '4', Key5 = '5', Key6 = '6',
                      Key7 = '7', Key8 = '8', Key9 = '9';
inline constexpr Code A = 'A', B = 'B', C = 'C', D = 'D', E = 'E', F = 'F', G = 'G', H = 'H', I = 'I',
                      J = 'J', K = 'K', L = 'L', M = 'M', N = 'N', O = 'O', P = 'P', Q = 'Q', R = 'R',
                      S = 'S', T = 'T', U = 'U', V = 'V', W = 'W', X = 'X', Y = 'Y', Z = 'Z';
inline constexpr Code LeftWindows = 91, Apps = 93;
inline constexpr Code Numpad0 = 0x60, Multiply = 0x6A;  // Numpad0 + n is the keypad's digit n
inline constexpr Code F1 = 0x70, F2 = 0x71, F3 = 0x72, F4 = 0x73, F5 = 0x74, F6 = 0x75, F7 = 0x76, F8 = 0x77,
                      F9 = 0x78, F10 = 0x79, F11 = 0x7A, F12 = 0x7B;  // F1 + n - 1 is Fn, up to F24
inline constexpr Code NumLock = 0x90, ScrollLock = 0x91;
// The punctuation keys of a US layout, named by their unshifted character.
inline constexpr Code Semicolon = 0xBA, Equal = 0xBB, Comma = 0xBC, Minus = 0xBD, Period = 0xBE, Slash = 0xBF,
                      Grave = 0xC0, BracketLeft = 0xDB, Backslash = 0xDC, BracketRight = 0xDD,
                      Apostrophe = 0xDE;
}  // namespace vk

// The virtual key code of a Qt key (vk::A = $41, vk::Up = 38, ...), or 0 when there is none.
std::uint16_t virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The code of the key pressed in event. A key of the digit row may report another character (Shift+5
// arrives as '%' on a US layout, the unshifted 2 as 'ě' on a Czech one); such keys are recognised by
// their place on the keyboard, so that Ctrl+2 and Shift+Ctrl+5 have the same code on every layout.
std::uint16_t virtualKeyOf(const QKeyEvent& event);

}  // namespace zelkon::platform
