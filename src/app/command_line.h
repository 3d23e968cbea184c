// The program's own command line, read before the widget set starts: --version and --help answer without
// a window, "--" ends the options (a file name that begins with a dash follows it), and the widget set
// sees only what comes before "--", so that it never takes a file name for one of its own options.
#pragma once

#include <string>
#include <vector>

namespace zelkon::app {

struct CommandLine {
    enum class Action { Run, Version, Help };
    Action action = Action::Run;
    int toolkitArgc = 0;                   // argv[0] and the arguments before "--": for the widget set
    std::vector<std::string> afterDashes;  // the arguments after "--", as they are
};

CommandLine ReadCommandLine(int argc, char** argv);

// The program's arguments in UTF-8, argv[0] first. Windows hands main() its arguments in the ANSI code page,
// which cannot hold every file name: there they are read again from the UTF-16 command line. Elsewhere they
// are argv as it is.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Standard output and error for --version, --help and the warnings: a Windows program without a console of
// its own writes to the console it was started from, if any. Elsewhere nothing to do.
void AttachParentConsole();

// What --version and --help print.
std::string VersionText();
std::string UsageText();
// The one line on standard error when more than one file is named; only the first one opens.
std::string ExtraFilesWarning();

}  // namespace zelkon::app
