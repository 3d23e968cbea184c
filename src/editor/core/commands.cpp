/*
 * Translates commands to and from their names through one table built from the same macro list as
 * the enum, so that a command's numeric value is also the index of its name.
 */
#include "editor/core/commands.h"

#include <array>

namespace zelkon::editor {

namespace {
constexpr std::array kNames = {
#define ZELKON_NAME_ITEM(name) std::string_view(#name),
    ZELKON_EDITOR_COMMANDS(ZELKON_NAME_ITEM)
#undef ZELKON_NAME_ITEM
};
}  // namespace

std::string_view commandName(Command c) {
    auto i = static_cast<std::size_t>(c);
    return i < kNames.size() ? kNames[i] : std::string_view();
}

std::optional<Command> commandFromName(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<Command>(i);
    return std::nullopt;
}

}  // namespace zelkon::editor
