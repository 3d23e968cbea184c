// Reading text files into lines and writing lines back to text files.
//
// Reading takes the bytes as they are and cuts lines at CR LF, LF and CR (SplitRule::File). Writing puts
// CR LF after every line. Failures throw FileError with the message the user sees.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "editor/core/line_store.h"

namespace zelkon::editor {

// Size of one read from a file.
inline constexpr std::size_t kReadBlock = 16384;
// Size of the output buffer; a longer line goes to the file on its own.
inline constexpr std::size_t kWriteBuffer = 65536;

// The system calls that reading and saving go through. Tests replace members to make calls fail
// (running as root, file modes cannot); resetFileCalls() puts the system's own calls back.
struct FileCalls {
    std::function<ssize_t(int fd, void* buf, std::size_t n)> read;
    std::function<ssize_t(int fd, const void* buf, std::size_t n)> write;
    std::function<int(int fd)> fsync;
    std::function<int(const char* from, const char* to)> rename;
    // Creates and opens a unique file from a mkstemp-style template (ending in XXXXXX, replaced in place).
    std::function<int(char* pathTemplate)> createTemp;
};
FileCalls& fileCalls();
void resetFileCalls();

// Every byte of the file at path. Throws FileError: the open message, or "Stream read error".
std::string readFileBytes(const std::string& path);

// The file's lines in a fresh store, all in state None.
LineStore readLines(const std::string& path);

// Writes every line followed by CR LF. An existing regular file is replaced only once the new content
// is completely on disk, so a failed save leaves it as it was; FIFOs, devices and files with several
// hard links are written in place. Throws FileError: the create message, or "Stream write error".
void writeLines(const std::string& path, const LineStore& lines);

}  // namespace zelkon::editor
