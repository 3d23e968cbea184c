// What a command works on: the document, the cursor and the viewport of one editor.
#pragma once

#include "editor/core/cursor.h"
#include "editor/core/document.h"
#include "editor/core/viewport.h"

namespace zelkon::editor {

struct EditContext {
    Document& doc;
    Cursor& cur;
    Viewport& view;
};

}  // namespace zelkon::editor
