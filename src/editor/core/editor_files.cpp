// Loading and saving the editor's lines through the text file reader and writer.
#include "editor/core/editor.h"
#include "editor/core/file_io.h"

namespace zelkon::editor {

// The file is read completely into a new store before anything changes, so a failed load keeps the
// document, its undo history and the caret as they were.
void Editor::loadFromFile(const std::string& path) {
    replaceAllLines(readLines(path));
}

// Blanks held apart at the caret's line are not in the store and so never reach the file.
void Editor::saveToFile(const std::string& path) {
    writeLines(path, lines());
    markSaved();
}

}  // namespace zelkon::editor
