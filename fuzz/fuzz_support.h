// What the fuzz targets share: a failed check that libFuzzer reports as a crash with the input saved, and
// a scratch folder on a memory file system where there is one.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelkon::fuzz {

// Stops the run with a message; libFuzzer keeps the input that got here.
[[noreturn]] inline void fail(std::string_view what) {
    std::fprintf(stderr, "check failed: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

inline void check(bool ok, std::string_view what) {
    if (!ok) fail(what);
}

// A folder of this process's own, removed at exit.
inline const std::string& scratchFolder() {
    static const std::string folder = [] {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/zelkon-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch folder");
        static const std::string removeAtExit = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return pattern;
    }();
    return folder;
}

// Lines joined with CR LF after every line: the document's whole text and file form.
template <class Lines>
std::string crlfJoined(const Lines& lines) {
    std::string out;
    for (const auto& l : lines) {
        out.append(l);
        out.append("\r\n");
    }
    return out;
}

}  // namespace zelkon::fuzz
