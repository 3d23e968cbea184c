// Reading text files into lines and writing lines back to text files.
//
// Reading takes the bytes as they are and cuts lines at CR LF, LF and CR (SplitRule::File). Writing puts
// CR LF after every line. The file system work itself is zelkon::sys's; failures throw FileError with the
// message the user sees.
#pragma once

#include <cstddef>
#include <string>

#include "editor/core/line_store.h"
#include "system/file_system.h"

namespace zelkon::editor {

// Size of one read from a file.
inline constexpr std::size_t kReadBlock = sys::kReadBlock;
// Size of the output buffer; a longer line goes to the file on its own.
inline constexpr std::size_t kWriteBuffer = 65536;

// Every byte of the file at path. Throws FileError: the open message, or "Stream read error".
std::string readFileBytes(const std::string& path);

// The file's lines in a fresh store, all in state None.
LineStore readLines(const std::string& path);

// Writes every line followed by CR LF. An existing regular file is replaced only once the new content
// is completely on disk, so a failed save leaves it as it was; FIFOs, devices and files with several
// hard links are written in place. Throws FileError: the create message, or "Stream write error".
void writeLines(const std::string& path, const LineStore& lines);

}  // namespace zelkon::editor
