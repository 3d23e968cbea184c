// Small runtime helpers the program's handlers use: the command line and a file test.
#pragma once

#include <string>
#include <vector>

namespace zelkon::toolkit {

// The number of command-line arguments after the program's own name.
int ParamCount();
// Argument `index` as UTF-8 text (0 is the program); empty when there is no such argument.
std::string ParamStr(int index);
// Records the process's own arguments, byte for byte (TApplication does this at start-up, after Qt has taken
// out its own options), so that a path that is not valid UTF-8 still names its file.
void SetProcessArguments(int argc, char** argv);
// Replaces the command line that ParamCount and ParamStr report (args[0] is the program). Tests use it
// to start a window as if it had been given arguments; an empty list goes back to the real command line.
void SetCommandLine(std::vector<std::string> args);

// True only for an existing entry that is not a directory. With followLinks a symbolic link counts by its
// target (a dangling link or a link to a directory gives false); without it the link itself counts.
bool FileExists(const std::string& path, bool followLinks = true);

}  // namespace zelkon::toolkit
