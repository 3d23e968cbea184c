// zelkon: a small text editor. The start-up sequence.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/unit1.h"
#include "toolkit/application.h"
#include "toolkit/sysutils.h"

// zelkon_bench, the build of this program for the benchmarks, adds their hook; zelkon has none.
#if defined(ZELKON_BENCH_HOOK)
#include "bench_hook.h"
#endif

using zelkon::toolkit::Application;

int main(int argc, char** argv) {
    zelkon::app::AttachParentConsole();
    // Every argument in UTF-8, also where the system's own argv is in another character set.
    std::vector<std::string> utf8Args = zelkon::app::Utf8Arguments(argc, argv);
    std::vector<char*> utf8Argv;
    for (std::string& arg : utf8Args) utf8Argv.push_back(arg.data());
    argc = static_cast<int>(utf8Argv.size());
    utf8Argv.push_back(nullptr);
    argv = utf8Argv.data();
    // --version and --help answer before any window or display; "--" hides what follows from the widget set.
    const zelkon::app::CommandLine line = zelkon::app::ReadCommandLine(argc, argv);
    using Action = zelkon::app::CommandLine::Action;
    if (line.action != Action::Run) {
        const std::string text =
            line.action == Action::Version ? zelkon::app::VersionText() : zelkon::app::UsageText();
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    int toolkitArgc = line.toolkitArgc;
    std::vector<char*> toolkitArgv(argv, argv + toolkitArgc);
    toolkitArgv.push_back(nullptr);
    zelkon::toolkit::TApplication application(toolkitArgc,
                                              toolkitArgv.data());  // the widget set for this system
    // The command-line file: what the widget set left of its arguments, then everything after "--".
    std::vector<char*> files(toolkitArgv.begin(), toolkitArgv.begin() + toolkitArgc);
    for (const std::string& arg : line.afterDashes) files.push_back(const_cast<char*>(arg.c_str()));
    zelkon::toolkit::SetProcessArguments(static_cast<int>(files.size()), files.data());
    if (files.size() > 2) {
        std::fputs(zelkon::app::ExtraFilesWarning().c_str(), stderr);
        std::fflush(stderr);  // Windows' C library buffers stderr when it is not a console
    }

    zelkon::toolkit::RequireDerivedFormResource = true;
    Application->Scaled = true;
    Application->MainFormOnTaskBar = true;
    Application->Initialize();
    Application->CreateForm(Form1);
#if defined(ZELKON_BENCH_HOOK)
    zelkon::bench::installBenchHook(*Form1);
#endif
    Application->Run();
    return 0;
}
