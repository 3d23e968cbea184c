// The editor's commands, as the key-binding table names them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zelkon::editor {

// clang-format off
#define ZELKON_EDITOR_COMMANDS(X)                                                                       \
    X(ecNone) X(ecUp) X(ecSelUp) X(ecScrollUp) X(ecDown) X(ecSelDown) X(ecScrollDown) X(ecLeft)         \
    X(ecSelLeft) X(ecWordLeft) X(ecSelWordLeft) X(ecRight) X(ecSelRight) X(ecWordRight)                 \
    X(ecSelWordRight) X(ecPageDown) X(ecSelPageDown) X(ecPageBottom) X(ecSelPageBottom) X(ecPageUp)     \
    X(ecSelPageUp) X(ecPageTop) X(ecSelPageTop) X(ecLineStart) X(ecSelLineStart) X(ecEditorTop)         \
    X(ecSelEditorTop) X(ecLineEnd) X(ecSelLineEnd) X(ecEditorBottom) X(ecSelEditorBottom)               \
    X(ecToggleMode) X(ecCopy) X(ecPaste) X(ecDeleteChar) X(ecCut) X(ecDeleteLastChar)                   \
    X(ecDeleteLastWord) X(ecUndo) X(ecRedo) X(ecLineBreak) X(ecSelectAll) X(ecBlockIndent)              \
    X(ecInsertLine) X(ecDeleteWord) X(ecBlockUnindent) X(ecDeleteLine) X(ecDeleteEOL)                   \
    X(ecGotoMarker0) X(ecGotoMarker1) X(ecGotoMarker2) X(ecGotoMarker3) X(ecGotoMarker4)                \
    X(ecGotoMarker5) X(ecGotoMarker6) X(ecGotoMarker7) X(ecGotoMarker8) X(ecGotoMarker9)                \
    X(ecSetMarker0) X(ecSetMarker1) X(ecSetMarker2) X(ecSetMarker3) X(ecSetMarker4) X(ecSetMarker5)     \
    X(ecSetMarker6) X(ecSetMarker7) X(ecSetMarker8) X(ecSetMarker9) X(EcFoldLevel1) X(EcFoldLevel2)     \
    X(EcFoldLevel3) X(EcFoldLevel4) X(EcFoldLevel5) X(EcFoldLevel6) X(EcFoldLevel7) X(EcFoldLevel8)     \
    X(EcFoldLevel9) X(EcFoldLevel0) X(EcFoldCurrent) X(EcUnFoldCurrent) X(EcToggleMarkupWord)           \
    X(ecNormalSelect) X(ecColumnSelect) X(ecLineSelect) X(ecTab) X(ecShiftTab) X(ecMatchBracket)        \
    X(ecColSelUp) X(ecColSelDown) X(ecColSelLeft) X(ecColSelRight) X(ecColSelPageDown)                  \
    X(ecColSelPageBottom) X(ecColSelPageUp) X(ecColSelPageTop) X(ecColSelLineStart)                     \
    X(ecColSelLineEnd) X(ecColSelEditorTop) X(ecColSelEditorBottom)
// clang-format on

enum class Command : std::uint16_t {
// No entry gets an explicit value, so the enumerators count up from 0 with ecNone as 0. The name
// table is indexed by these values, and Editor::execute tests the ranges ecGotoMarker0 to
// ecGotoMarker9 and ecSetMarker0 to ecSetMarker9, so each of those runs must stay together and in
// digit order when the list changes.
#define ZELKON_ENUM_ITEM(name) name,
    ZELKON_EDITOR_COMMANDS(ZELKON_ENUM_ITEM)
#undef ZELKON_ENUM_ITEM
};

// Every command, in the order of the enum (ecNone first).
inline constexpr Command kAllCommands[] = {
#define ZELKON_LIST_ITEM(name) Command::name,
    ZELKON_EDITOR_COMMANDS(ZELKON_LIST_ITEM)
#undef ZELKON_LIST_ITEM
};

// The name is spelled as in the list, "ecUp" for value 1; a value past the last command gives an
// empty view.
std::string_view commandName(Command c);
// Exact, case-sensitive search through the names: "EcFoldLevel1" is found, while "ecFoldLevel1"
// gives nullopt.
std::optional<Command> commandFromName(std::string_view name);

// Key shortcut: virtual key code in the low byte, plus these modifier bits.
using Shortcut = std::uint16_t;
// The modifier bits lie above the low byte, so they combine with a key code by OR: key code 0x41
// with Ctrl and Shift is 0x6041.
inline constexpr Shortcut kShift = 0x2000;
inline constexpr Shortcut kCtrl = 0x4000;
inline constexpr Shortcut kAlt = 0x8000;

}  // namespace zelkon::editor
