// Scratch files for tests: a private temporary folder that goes away with its contents, whole-file reads
// and writes of bytes, and a scratch home folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace zelkon::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchDir {
  public:
    explicit ScratchDir(std::string_view prefix = "zelkon-test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of an entry inside the folder (it need not exist).
    // The path in UTF-8 (a plain std::string would be Windows' ANSI code page there).
    std::string file(std::string_view name) const {
        const std::u8string full = (path_ / std::u8string(name.begin(), name.end())).u8string();
        return std::string(full.begin(), full.end());
    }

  private:
    std::filesystem::path path_;
};

// Makes a folder the process's working folder while it lives (the file dialogs start there) and puts the
// previous one back at the end.
class WorkingFolder {
  public:
    explicit WorkingFolder(const std::filesystem::path& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path(saved_, ignored);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

  private:
    std::filesystem::path saved_;
};

// The whole content of a file; empty when it cannot be read.
std::string readBytes(const std::filesystem::path& path);
// The same for a path in UTF-8.
std::string readBytes(const std::string& utf8Path);
std::string readBytes(const char* utf8Path);
// Creates or truncates the file and writes exactly these bytes; throws when it cannot.
void writeBytes(const std::filesystem::path& path, std::string_view bytes);
void writeBytes(const std::string& utf8Path, std::string_view bytes);
void writeBytes(const char* utf8Path, std::string_view bytes);

// Points HOME and XDG_CONFIG_HOME at an empty scratch folder, so that a settings file that Qt or a dialog
// would write shows up there. Make it before the QApplication, e.g. as a global of the test program.
class ScratchHome {
  public:
    ScratchHome();
    const std::filesystem::path& path() const { return dir_.path(); }

  private:
    ScratchDir dir_{"zelkon-home"};
};

}  // namespace zelkon::testing
