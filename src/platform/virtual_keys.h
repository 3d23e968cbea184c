// Qt keys as Windows virtual key codes, the values that key handlers and key bindings are written in.
#pragma once

#include <Qt>
#include <cstdint>

class QKeyEvent;

namespace zelkon::platform {

// The virtual key code of a Qt key (VK_A = $41, VK_UP = 38, ...), or 0 when there is none.
std::uint16_t virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The code of the key pressed in event. A key of the digit row may report another character (Shift+5
// arrives as '%' on a US layout, the unshifted 2 as 'ě' on a Czech one); such keys are recognised by
// their place on the keyboard, so that Ctrl+2 and Shift+Ctrl+5 have the same code on every layout.
std::uint16_t virtualKeyOf(const QKeyEvent& event);

}  // namespace zelkon::platform
