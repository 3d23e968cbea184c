/*
 * Test files are made, read, written and removed here through std::filesystem paths. The overloads
 * taking strings first turn UTF-8 into a path and then call the path versions, so reading and
 * writing each happen in one place. ScratchHome builds on ScratchDir, whose destructor removes the
 * folder.
 */
#include "scratch_files.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace zelkon::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(std::string_view prefix) {
    // A random name that nobody else has made yet (create_directory says whether it made the folder), in
    // place of mkdtemp, which Windows lacks.
    static std::mt19937_64 random{
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A dash and 48 random bits as 12 hex digits: 255 gives "-0000000000ff", 14 bytes with the
        // ending NUL.
        char name[32];
        std::snprintf(name, sizeof name, "-%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        const fs::path candidate = base / (std::string(prefix) + name);
        std::error_code error;
        // False without an error means a folder of that name already exists, so another name is
        // tried. A real error, such as a missing parent, would recur with each name and throws at
        // once.
        if (fs::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
        if (error) throw std::runtime_error("cannot make a scratch folder: " + error.message());
    }
    throw std::runtime_error("cannot make a scratch folder: every name tried exists");
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    fs::remove_all(path_, ignored);
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open yields no characters, so a missing file and an empty one look
    // the same to the caller.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the check below also catches a write that fails only then, as
    // well as a failed open.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {
fs::path fromUtf8(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}
}  // namespace

std::string readBytes(const std::string& utf8Path) {
    return readBytes(fromUtf8(utf8Path));
}

// Without this overload a string literal would convert equally well to std::string and to path,
// and the call would be ambiguous.
std::string readBytes(const char* utf8Path) {
    return readBytes(fromUtf8(utf8Path));
}

void writeBytes(const std::string& utf8Path, std::string_view bytes) {
    writeBytes(fromUtf8(utf8Path), bytes);
}

void writeBytes(const char* utf8Path, std::string_view bytes) {
    writeBytes(fromUtf8(utf8Path), bytes);
}

ScratchHome::ScratchHome() {
    // dir_ is a member, so its folder exists before this body runs.
    const std::string home = dir_.path().string();
#if defined(_WIN32)
    ::_putenv_s("HOME", home.c_str());
    ::_putenv_s("XDG_CONFIG_HOME", home.c_str());
#else
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
#endif
}

}  // namespace zelkon::testing
