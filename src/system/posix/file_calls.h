// The system calls that reading and saving files go through on POSIX systems. Tests replace members to
// make calls fail (running as root, file modes cannot); resetFileCalls() puts the system's own calls back.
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
};
FileCalls& fileCalls();
void resetFileCalls();

}  // namespace zelkon::sys::posix
