// Keyboard values as the window's key handlers see them: Windows virtual key codes and a shift-state set.
#pragma once

#include <Qt>
#include <cstdint>

class QKeyEvent;

namespace zelkon::toolkit {

// Modifier and mouse-button states held while a key was pressed, one bit each.
enum TShiftStateFlag : unsigned {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssMeta = 1u << 3,
};
using TShiftState = unsigned;

// The Windows virtual key code of a Qt key (platform::vk::A = $41, vk::Up = 38, ...), or 0 when there is
// none.
std::uint16_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
std::uint16_t VirtualKeyOf(const QKeyEvent& event);

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);

}  // namespace zelkon::toolkit
