// Key events to shortcut values, and the table that binds shortcuts to editor commands.
#pragma once

#include <Qt>
#include <optional>
#include <unordered_map>
#include <vector>

#include "editor/core/commands.h"

class QKeyEvent;

namespace zelkon::view {

// The shortcut value of a key with modifiers: key code + $2000 Shift + $4000 Ctrl + $8000 Alt.
// 0 when the key has no virtual key code (a bare modifier, an unknown key).
editor::Shortcut shortcutOf(int qtKey, Qt::KeyboardModifiers modifiers);
editor::Shortcut shortcutOf(const QKeyEvent& event);

// One item of a key-binding list: a command and the shortcut that runs it.
struct KeyBinding {
    editor::Command command;
    editor::Shortcut shortcut;
};

// Shortcut -> command. Each shortcut is bound to at most one command.
class KeyBindings {
  public:
    // The control's own bindings, in force until a stored list replaces them.
    static KeyBindings defaults();

    std::optional<editor::Command> find(editor::Shortcut s) const;
    void bind(editor::Shortcut s, editor::Command c) { map_[s] = c; }
    std::size_t size() const { return map_.size(); }

    // Replaces every binding by a stored list; an empty list leaves the bindings as they are. Of two
    // items with the same shortcut the later one counts.
    void replace(const std::vector<KeyBinding>& stored);

  private:
    std::unordered_map<editor::Shortcut, editor::Command> map_;
};

}  // namespace zelkon::view
