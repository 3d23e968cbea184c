// Failures of the editing core. Each carries the exact message the user sees in the error dialog.
#pragma once

#include <stdexcept>
#include <string>

namespace zelkon::editor {

class EditorError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Opening, creating, reading or writing a document file failed.
class FileError : public EditorError {
  public:
    using EditorError::EditorError;
};

}  // namespace zelkon::editor
