/*
 * Turns a key press into a single shortcut number and maps that number to an editor command. Both
 * shortcutOf overloads get a virtual key code from the platform layer and let shortcutOfCode add
 * the modifier bits, so an event and a plain key follow the same rules. KeyBindings is a hash map,
 * filled from the built-in table by defaults() and refilled from a stored list by replace().
 * Lookup is by exact value, so a stored shortcut must use the same bit layout as shortcutOfCode.
 */
#include "editor/view/key_mapping.h"

#include <QKeyEvent>

#include "platform/virtual_keys.h"

namespace zelkon::view {

using editor::Command;
using editor::kAlt;
using editor::kCtrl;
using editor::kShift;
using editor::Shortcut;
namespace vk = platform::vk;

namespace {

// Builds the number by setting one bit per modifier above the key code: Ctrl+Shift+Z is 0x5A |
// 0x2000 | 0x4000 = 0x605A. A result of 0 means no shortcut. Qt's other modifier flags, such as
// Meta and keypad, set no bit here.
Shortcut shortcutOfCode(std::uint16_t code, int qtKey, Qt::KeyboardModifiers modifiers) {
    // A modifier pressed alone (Shift, Ctrl, Alt, the Windows key) is part of a shortcut, never one.
    if (code == 0 || code == vk::Shift || code == vk::Control || code == vk::Alt || code == vk::LeftWindows)
        return 0;
    // Virtual key codes stay below 0x100, clear of the lowest modifier bit at 0x2000, so adding
    // the flags can't alter the key.
    Shortcut s = static_cast<Shortcut>(code);
    // Qt reports Shift+Tab as Backtab, sometimes without the Shift flag.
    if (modifiers & Qt::ShiftModifier || qtKey == Qt::Key_Backtab) s |= kShift;
    if (modifiers & Qt::ControlModifier) s |= kCtrl;
    if (modifiers & Qt::AltModifier) s |= kAlt;
    return s;
}

}  // namespace

// The Qt key is passed on next to the virtual code because shortcutOfCode still has to recognise
// Backtab.
Shortcut shortcutOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    return shortcutOfCode(platform::virtualKeyOf(qtKey, modifiers), qtKey, modifiers);
}

Shortcut shortcutOf(const QKeyEvent& event) {
    return shortcutOfCode(platform::virtualKeyOf(event), event.key(), event.modifiers());
}

namespace {

// One-letter forms of the modifier bits for the table below, joined with | in any order. A command
// may have several shortcuts, such as ecCopy on Ctrl+Insert and Ctrl+C.
constexpr Shortcut S = kShift, C = kCtrl, A = kAlt;

// The 105 bindings, in their stored order.
constexpr KeyBinding kDefaults[] = {
    {Command::ecUp, vk::Up},
    {Command::ecSelUp, S | vk::Up},
    {Command::ecScrollUp, C | vk::Up},
    {Command::ecDown, vk::Down},
    {Command::ecSelDown, S | vk::Down},
    {Command::ecScrollDown, C | vk::Down},
    {Command::ecLeft, vk::Left},
    {Command::ecSelLeft, S | vk::Left},
    {Command::ecWordLeft, C | vk::Left},
    {Command::ecSelWordLeft, S | C | vk::Left},
    {Command::ecRight, vk::Right},
    {Command::ecSelRight, S | vk::Right},
    {Command::ecWordRight, C | vk::Right},
    {Command::ecSelWordRight, S | C | vk::Right},
    {Command::ecPageDown, vk::PageDown},
    {Command::ecSelPageDown, S | vk::PageDown},
    {Command::ecPageBottom, C | vk::PageDown},
    {Command::ecSelPageBottom, S | C | vk::PageDown},
    {Command::ecPageUp, vk::PageUp},
    {Command::ecSelPageUp, S | vk::PageUp},
    {Command::ecPageTop, C | vk::PageUp},
    {Command::ecSelPageTop, S | C | vk::PageUp},
    {Command::ecLineStart, vk::Home},
    {Command::ecSelLineStart, S | vk::Home},
    {Command::ecEditorTop, C | vk::Home},
    {Command::ecSelEditorTop, S | C | vk::Home},
    {Command::ecLineEnd, vk::End},
    {Command::ecSelLineEnd, S | vk::End},
    {Command::ecEditorBottom, C | vk::End},
    {Command::ecSelEditorBottom, S | C | vk::End},
    {Command::ecToggleMode, vk::Insert},
    {Command::ecCopy, C | vk::Insert},
    {Command::ecPaste, S | vk::Insert},
    {Command::ecDeleteChar, vk::Delete},
    {Command::ecCut, S | vk::Delete},
    {Command::ecDeleteLastChar, vk::Backspace},
    {Command::ecDeleteLastChar, S | vk::Backspace},
    {Command::ecDeleteLastWord, C | vk::Backspace},
    {Command::ecUndo, A | vk::Backspace},
    {Command::ecRedo, S | A | vk::Backspace},
    {Command::ecLineBreak, vk::Return},
    {Command::ecSelectAll, C | vk::A},
    {Command::ecCopy, C | vk::C},
    {Command::ecBlockIndent, C | vk::I},
    {Command::ecLineBreak, C | vk::M},
    {Command::ecInsertLine, C | vk::N},
    {Command::ecDeleteWord, C | vk::T},
    {Command::ecBlockUnindent, C | vk::U},
    {Command::ecPaste, C | vk::V},
    {Command::ecCut, C | vk::X},
    {Command::ecDeleteLine, C | vk::Y},
    {Command::ecDeleteEOL, S | C | vk::Y},
    {Command::ecUndo, C | vk::Z},
    {Command::ecRedo, S | C | vk::Z},
    {Command::ecGotoMarker0, C | vk::Key0},
    {Command::ecGotoMarker1, C | vk::Key1},
    {Command::ecGotoMarker2, C | vk::Key2},
    {Command::ecGotoMarker3, C | vk::Key3},
    {Command::ecGotoMarker4, C | vk::Key4},
    {Command::ecGotoMarker5, C | vk::Key5},
    {Command::ecGotoMarker6, C | vk::Key6},
    {Command::ecGotoMarker7, C | vk::Key7},
    {Command::ecGotoMarker8, C | vk::Key8},
    {Command::ecGotoMarker9, C | vk::Key9},
    {Command::ecSetMarker0, S | C | vk::Key0},
    {Command::ecSetMarker1, S | C | vk::Key1},
    {Command::ecSetMarker2, S | C | vk::Key2},
    {Command::ecSetMarker3, S | C | vk::Key3},
    {Command::ecSetMarker4, S | C | vk::Key4},
    {Command::ecSetMarker5, S | C | vk::Key5},
    {Command::ecSetMarker6, S | C | vk::Key6},
    {Command::ecSetMarker7, S | C | vk::Key7},
    {Command::ecSetMarker8, S | C | vk::Key8},
    {Command::ecSetMarker9, S | C | vk::Key9},
    {Command::EcFoldLevel1, S | A | vk::Key1},
    {Command::EcFoldLevel2, S | A | vk::Key2},
    {Command::EcFoldLevel3, S | A | vk::Key3},
    {Command::EcFoldLevel4, S | A | vk::Key4},
    {Command::EcFoldLevel5, S | A | vk::Key5},
    {Command::EcFoldLevel6, S | A | vk::Key6},
    {Command::EcFoldLevel7, S | A | vk::Key7},
    {Command::EcFoldLevel8, S | A | vk::Key8},
    {Command::EcFoldLevel9, S | A | vk::Key9},
    {Command::EcFoldLevel0, S | A | vk::Key0},
    {Command::EcFoldCurrent, S | A | vk::Insert},
    {Command::EcUnFoldCurrent, S | A | vk::Execute},
    {Command::EcToggleMarkupWord, A | vk::M},
    {Command::ecNormalSelect, S | C | vk::N},
    {Command::ecColumnSelect, S | C | vk::C},
    {Command::ecLineSelect, S | C | vk::L},
    {Command::ecTab, vk::Tab},
    {Command::ecShiftTab, S | vk::Tab},
    {Command::ecMatchBracket, S | C | vk::B},
    {Command::ecColSelUp, S | A | vk::Up},
    {Command::ecColSelDown, S | A | vk::Down},
    {Command::ecColSelLeft, S | A | vk::Left},
    {Command::ecColSelRight, S | A | vk::Right},
    {Command::ecColSelPageDown, S | A | vk::PageDown},
    {Command::ecColSelPageBottom, S | C | A | vk::PageDown},
    {Command::ecColSelPageUp, S | A | vk::PageUp},
    {Command::ecColSelPageTop, S | C | A | vk::PageUp},
    {Command::ecColSelLineStart, S | A | vk::Home},
    {Command::ecColSelLineEnd, S | A | vk::End},
    {Command::ecColSelEditorTop, S | C | A | vk::Home},
    {Command::ecColSelEditorBottom, S | C | A | vk::End},
};
// Stops the build when a row is added or dropped without changing the count; a lost row would
// otherwise just leave a key dead.
static_assert(std::size(kDefaults) == 105);

}  // namespace

KeyBindings KeyBindings::defaults() {
    KeyBindings k;
    // bind overwrites, so of two rows with one shortcut only the later would count; the rows all
    // differ, so each of them ends up in the map.
    for (const KeyBinding& b : kDefaults) k.bind(b.shortcut, b.command);
    return k;
}

// Key and modifiers must match exactly; there is no fallback to a shortcut with fewer modifiers.
// The value 0 is looked up like any other, so it gives a command only if a list has bound it.
std::optional<Command> KeyBindings::find(Shortcut s) const {
    if (auto it = map_.find(s); it != map_.end()) return it->second;
    return std::nullopt;
}

// Does not merge: a list with one item leaves one binding, and the defaults it doesn't repeat are
// gone.
void KeyBindings::replace(const std::vector<KeyBinding>& stored) {
    // Must come before clear(), or an empty list would leave the editor without any keys.
    if (stored.empty()) return;
    map_.clear();
    for (const KeyBinding& b : stored) bind(b.shortcut, b.command);
}

}  // namespace zelkon::view
