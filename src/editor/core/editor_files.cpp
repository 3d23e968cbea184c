// Loading and saving the editor's lines. First cut; the file format module replaces it.
#include "editor/core/editor.h"
#include "editor/core/editor_impl.h"
#include "editor/core/errors.h"

namespace zelkon::editor {

void Editor::loadFromFile(const std::string& path) { throw FileError("Unable to open file \"" + path + "\""); }
void Editor::saveToFile(const std::string& path) { throw FileError("Unable to create file \"" + path + "\""); }

}  // namespace zelkon::editor
