#include "editor/view/key_mapping.h"

#include <QJsonObject>
#include <QKeyEvent>

#include "platform/virtual_keys.h"

namespace zelkon::view {

using editor::Command;
using editor::kAlt;
using editor::kCtrl;
using editor::kShift;
using editor::Shortcut;

namespace {

Shortcut shortcutOfCode(std::uint16_t vk, int qtKey, Qt::KeyboardModifiers modifiers) {
    // A modifier pressed alone (Shift, Ctrl, Alt, the Windows key) is part of a shortcut, never one.
    constexpr std::uint16_t kShiftKey = 16, kControlKey = 17, kAltKey = 18, kWinKey = 91;
    if (vk == 0 || vk == kShiftKey || vk == kControlKey || vk == kAltKey || vk == kWinKey) return 0;
    Shortcut s = static_cast<Shortcut>(vk);
    // Qt reports Shift+Tab as Backtab, sometimes without the Shift flag.
    if (modifiers & Qt::ShiftModifier || qtKey == Qt::Key_Backtab) s |= kShift;
    if (modifiers & Qt::ControlModifier) s |= kCtrl;
    if (modifiers & Qt::AltModifier) s |= kAlt;
    return s;
}

}  // namespace

Shortcut shortcutOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    return shortcutOfCode(platform::virtualKeyOf(qtKey, modifiers), qtKey, modifiers);
}

Shortcut shortcutOf(const QKeyEvent& event) {
    return shortcutOfCode(platform::virtualKeyOf(event), event.key(), event.modifiers());
}

namespace {

struct Binding {
    Command command;
    Shortcut shortcut;
};

constexpr Shortcut S = kShift, C = kCtrl, A = kAlt;
constexpr Shortcut kUp = 38, kDown = 40, kLeft = 37, kRight = 39, kPgUp = 33, kPgDn = 34, kHome = 36,
                   kEnd = 35, kIns = 45, kDel = 46, kBack = 8, kEnter = 13, kTab = 9;

// The 105 bindings, in their stored order.
constexpr Binding kDefaults[] = {
    {Command::ecUp, kUp},
    {Command::ecSelUp, S | kUp},
    {Command::ecScrollUp, C | kUp},
    {Command::ecDown, kDown},
    {Command::ecSelDown, S | kDown},
    {Command::ecScrollDown, C | kDown},
    {Command::ecLeft, kLeft},
    {Command::ecSelLeft, S | kLeft},
    {Command::ecWordLeft, C | kLeft},
    {Command::ecSelWordLeft, S | C | kLeft},
    {Command::ecRight, kRight},
    {Command::ecSelRight, S | kRight},
    {Command::ecWordRight, C | kRight},
    {Command::ecSelWordRight, S | C | kRight},
    {Command::ecPageDown, kPgDn},
    {Command::ecSelPageDown, S | kPgDn},
    {Command::ecPageBottom, C | kPgDn},
    {Command::ecSelPageBottom, S | C | kPgDn},
    {Command::ecPageUp, kPgUp},
    {Command::ecSelPageUp, S | kPgUp},
    {Command::ecPageTop, C | kPgUp},
    {Command::ecSelPageTop, S | C | kPgUp},
    {Command::ecLineStart, kHome},
    {Command::ecSelLineStart, S | kHome},
    {Command::ecEditorTop, C | kHome},
    {Command::ecSelEditorTop, S | C | kHome},
    {Command::ecLineEnd, kEnd},
    {Command::ecSelLineEnd, S | kEnd},
    {Command::ecEditorBottom, C | kEnd},
    {Command::ecSelEditorBottom, S | C | kEnd},
    {Command::ecToggleMode, kIns},
    {Command::ecCopy, C | kIns},
    {Command::ecPaste, S | kIns},
    {Command::ecDeleteChar, kDel},
    {Command::ecCut, S | kDel},
    {Command::ecDeleteLastChar, kBack},
    {Command::ecDeleteLastChar, S | kBack},
    {Command::ecDeleteLastWord, C | kBack},
    {Command::ecUndo, A | kBack},
    {Command::ecRedo, S | A | kBack},
    {Command::ecLineBreak, kEnter},
    {Command::ecSelectAll, C | 'A'},
    {Command::ecCopy, C | 'C'},
    {Command::ecBlockIndent, C | 'I'},
    {Command::ecLineBreak, C | 'M'},
    {Command::ecInsertLine, C | 'N'},
    {Command::ecDeleteWord, C | 'T'},
    {Command::ecBlockUnindent, C | 'U'},
    {Command::ecPaste, C | 'V'},
    {Command::ecCut, C | 'X'},
    {Command::ecDeleteLine, C | 'Y'},
    {Command::ecDeleteEOL, S | C | 'Y'},
    {Command::ecUndo, C | 'Z'},
    {Command::ecRedo, S | C | 'Z'},
    {Command::ecGotoMarker0, C | '0'},
    {Command::ecGotoMarker1, C | '1'},
    {Command::ecGotoMarker2, C | '2'},
    {Command::ecGotoMarker3, C | '3'},
    {Command::ecGotoMarker4, C | '4'},
    {Command::ecGotoMarker5, C | '5'},
    {Command::ecGotoMarker6, C | '6'},
    {Command::ecGotoMarker7, C | '7'},
    {Command::ecGotoMarker8, C | '8'},
    {Command::ecGotoMarker9, C | '9'},
    {Command::ecSetMarker0, S | C | '0'},
    {Command::ecSetMarker1, S | C | '1'},
    {Command::ecSetMarker2, S | C | '2'},
    {Command::ecSetMarker3, S | C | '3'},
    {Command::ecSetMarker4, S | C | '4'},
    {Command::ecSetMarker5, S | C | '5'},
    {Command::ecSetMarker6, S | C | '6'},
    {Command::ecSetMarker7, S | C | '7'},
    {Command::ecSetMarker8, S | C | '8'},
    {Command::ecSetMarker9, S | C | '9'},
    {Command::EcFoldLevel1, S | A | '1'},
    {Command::EcFoldLevel2, S | A | '2'},
    {Command::EcFoldLevel3, S | A | '3'},
    {Command::EcFoldLevel4, S | A | '4'},
    {Command::EcFoldLevel5, S | A | '5'},
    {Command::EcFoldLevel6, S | A | '6'},
    {Command::EcFoldLevel7, S | A | '7'},
    {Command::EcFoldLevel8, S | A | '8'},
    {Command::EcFoldLevel9, S | A | '9'},
    {Command::EcFoldLevel0, S | A | '0'},
    {Command::EcFoldCurrent, S | A | 45},
    {Command::EcUnFoldCurrent, S | A | 43},
    {Command::EcToggleMarkupWord, A | 'M'},
    {Command::ecNormalSelect, S | C | 'N'},
    {Command::ecColumnSelect, S | C | 'C'},
    {Command::ecLineSelect, S | C | 'L'},
    {Command::ecTab, kTab},
    {Command::ecShiftTab, S | kTab},
    {Command::ecMatchBracket, S | C | 'B'},
    {Command::ecColSelUp, S | A | kUp},
    {Command::ecColSelDown, S | A | kDown},
    {Command::ecColSelLeft, S | A | kLeft},
    {Command::ecColSelRight, S | A | kRight},
    {Command::ecColSelPageDown, S | A | kPgDn},
    {Command::ecColSelPageBottom, S | C | A | kPgDn},
    {Command::ecColSelPageUp, S | A | kPgUp},
    {Command::ecColSelPageTop, S | C | A | kPgUp},
    {Command::ecColSelLineStart, S | A | kHome},
    {Command::ecColSelLineEnd, S | A | kEnd},
    {Command::ecColSelEditorTop, S | C | A | kHome},
    {Command::ecColSelEditorBottom, S | C | A | kEnd},
};
static_assert(std::size(kDefaults) == 105);

std::optional<int> intOf(const QJsonValue& v) {
    if (v.isDouble()) return v.toInt(-1);
    if (v.isString()) {
        bool ok = false;
        int n = v.toString().toInt(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

}  // namespace

KeyBindings KeyBindings::defaults() {
    KeyBindings k;
    for (const Binding& b : kDefaults) k.bind(b.shortcut, b.command);
    return k;
}

std::optional<Command> KeyBindings::find(Shortcut s) const {
    if (auto it = map_.find(s); it != map_.end()) return it->second;
    return std::nullopt;
}

void KeyBindings::applyStored(const QJsonArray& items) {
    std::unordered_map<Shortcut, Command> stored;
    for (const QJsonValue& item : items) {
        QJsonObject o = item.toObject();
        auto command = editor::commandFromName(o.value(QStringLiteral("Command")).toString().toStdString());
        QJsonValue sv = o.contains(QStringLiteral("ShortCut")) ? o.value(QStringLiteral("ShortCut"))
                                                               : o.value(QStringLiteral("Shortcut"));
        auto shortcut = intOf(sv);
        if (!command || !shortcut || *shortcut <= 0 || *shortcut > 0xFFFF) continue;
        stored[static_cast<Shortcut>(*shortcut)] = *command;
    }
    if (!stored.empty()) map_ = std::move(stored);
}

}  // namespace zelkon::view
