// A private mount namespace for the tests that mount a tiny tmpfs or bind a file (POSIX only).
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zelkon::testing {

// This process's own mount namespace, made once: mounts made in it stay invisible to the rest of the
// machine and go away with the process. Empty when it exists, else why not.
inline std::string privateMountNamespace() {
    static const std::string why = []() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("making the mounts private: ") + std::strerror(errno);
        return {};
    }();
    return why;
}

}  // namespace zelkon::testing
