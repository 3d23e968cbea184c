// Internal state of Editor, shared by the source files that implement it. Not for use outside the core.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "editor/core/editor.h"

namespace zelkon::editor {

struct Editor::Impl {
    LineStore lines;
    EditorListener* listener = nullptr;

    Pos caret{1, 1};
    Pos anchor{1, 1};
    SelMode selShape = SelMode::Normal;
    SelMode selMode = SelMode::Normal;
    bool insertMode = true;

    std::int64_t topLine = 1;
    std::int64_t leftCell = 0;
    std::int64_t rows = 1;
    std::int64_t cells = 80;

    std::array<std::optional<Pos>, 10> bookmarks;

    std::string highlightText;
    SearchOptions highlightOptions = 0;
};

// Gives the implementation files of the core access to an Editor's state.
struct EditorAccess {
    static Editor::Impl& of(Editor& e) { return *e.d_; }
    static const Editor::Impl& of(const Editor& e) { return *e.d_; }
};

}  // namespace zelkon::editor
