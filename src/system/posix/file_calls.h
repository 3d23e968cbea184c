// The system calls that reading and saving files go through on POSIX systems. Tests replace members to
// make calls fail (running as root, file modes cannot); resetFileCalls() puts the system's own calls back.
// Every member reports a failure the way the system call does: -1 (or a null result) with errno set.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace zelkon::sys::posix {

struct FileCalls {
    std::function<ssize_t(int fd, void* buf, std::size_t n)> read;
    std::function<ssize_t(int fd, const void* buf, std::size_t n)> write;
    std::function<int(int fd)> fsync;
    std::function<int(const char* from, const char* to)> rename;
    // Creates and opens a unique file from a mkstemp-style template (ending in XXXXXX, replaced in place).
    std::function<int(char* pathTemplate)> createTemp;
    // Opens a new file without a name in the folder (O_TMPFILE); fails with EOPNOTSUPP or EISDIR where the
    // system or the file system has none.
    std::function<int(const char* folder)> createUnnamed;
    // Gives the unnamed file fd the name path.
    std::function<int(int fd, const char* path)> linkUnnamed;
    // Makes sure that bytes [0, size) of the file have room on the disk, growing the file to size if it is
    // shorter (fallocate). Fails with EOPNOTSUPP where the file system cannot reserve.
    std::function<int(int fd, off_t size)> reserve;
    // Sets one extended attribute on an open file (fsetxattr).
    std::function<int(int fd, const char* name, const void* value, std::size_t size)> setAttribute;
    // Bytes of memory the program can still take, as far as the system tells.
    std::function<std::size_t()> availableMemory;
};
FileCalls& fileCalls();
void resetFileCalls();

}  // namespace zelkon::sys::posix
