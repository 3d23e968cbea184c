/*
 * Key codes pass straight through to the platform layer, while modifiers are translated here.
 */
#include "toolkit/keys.h"

#include <QKeyEvent>

#include "platform/virtual_keys.h"

namespace zelkon::toolkit {

std::uint16_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    return platform::virtualKeyOf(qtKey, modifiers);
}

std::uint16_t VirtualKeyOf(const QKeyEvent& event) {
    return platform::virtualKeyOf(event);
}

// Each flag is tested on its own, so combinations add up: Shift with Ctrl gives 1 | 4 = 5, and no
// modifier gives 0.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) {
    TShiftState state = 0;
    if (modifiers & Qt::ShiftModifier) state |= ssShift;
    if (modifiers & Qt::AltModifier) state |= ssAlt;
    if (modifiers & Qt::ControlModifier) state |= ssCtrl;
    if (modifiers & Qt::MetaModifier) state |= ssMeta;
    return state;
}

}  // namespace zelkon::toolkit
