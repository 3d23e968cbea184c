/*
 * Answers command-line queries from the first non-empty source: the override, then the recorded
 * process arguments, then Qt's list. Each query picks the source afresh, so a setter takes effect
 * at the next call. The file test stands apart and uses none of this state.
 */
#include "toolkit/sysutils.h"

#include <QCoreApplication>
#include <QStringList>
#include <filesystem>
#include <system_error>
#include <utility>

namespace zelkon::toolkit {

namespace {

std::vector<std::string>& commandLineOverride() {
    static std::vector<std::string> args;
    return args;
}

std::vector<std::string>& processArguments() {
    static std::vector<std::string> args;
    return args;
}

std::vector<std::string> commandLine() {
    if (!commandLineOverride().empty()) return commandLineOverride();
    if (!processArguments().empty()) return processArguments();
    std::vector<std::string> args;
    for (const QString& arg : QCoreApplication::arguments()) args.push_back(arg.toUtf8().toStdString());
    return args;
}

}  // namespace

void SetProcessArguments(int argc, char** argv) {
    auto& args = processArguments();
    args.clear();
    // A null argv or an early null entry ends the copy; if nothing was recorded, commandLine()
    // falls back to Qt's list.
    for (int i = 0; i < argc && argv && argv[i]; ++i) args.emplace_back(argv[i]);
}

void SetCommandLine(std::vector<std::string> args) {
    commandLineOverride() = std::move(args);
}

int ParamCount() {
    const auto args = commandLine();
    // The program's own name is not counted, and an empty list gives 0 rather than -1.
    return args.empty() ? 0 : static_cast<int>(args.size()) - 1;
}

std::string ParamStr(int index) {
    const auto args = commandLine();
    if (index < 0 || index >= static_cast<int>(args.size())) return {};
    return args[static_cast<std::size_t>(index)];
}

bool FileExists(const std::string& path, bool followLinks) {
    if (path.empty()) return false;
    std::error_code error;
    // The path is UTF-8 everywhere; a plain std::string would be read in Windows' ANSI code page.
    const std::filesystem::path p(std::u8string(path.begin(), path.end()));
    const auto status =
        followLinks ? std::filesystem::status(p, error) : std::filesystem::symlink_status(p, error);
    // The error_code overloads report failure here instead of throwing, so a path that cannot be
    // examined counts as not existing.
    if (error) return false;
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace zelkon::toolkit
